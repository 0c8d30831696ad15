#pragma once
// Numbers of the simulation's files in their shortest form that reads back to the same value: a
// whole float keeps ".0", a single-precision field is written with single precision (0.8333333),
// and a value that is not finite is written as null.

#include <string>

namespace tovik_sf_lib::simulation {

std::string f64_text(double v);
std::string f32_text(float v);

}  // namespace tovik_sf_lib::simulation
