#pragma once
// The interface's files built into the program. Defined by the source that tools/embed generates
// (library embedded_assets), so only the program and the shell's tests link it.

#include "app/context/file_store.hpp"

namespace tovik_sf_lib::context {

FileStore embedded_file_store();

}  // namespace tovik_sf_lib::context
