# Warnings for our own targets only; third-party headers come in as SYSTEM includes.
add_library(tsf_warnings INTERFACE)
target_compile_options(tsf_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wimplicit-fallthrough
  # No fast-math or contraction anywhere: the fight simulation must give the same numbers everywhere.
  -ffp-contract=off)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tsf_warnings INTERFACE -Wshadow=local -Wmismatched-tags)
  if(TSF_UNITY)
    # In a batch every source counts as an included file, so a class using a file-local type looks
    # like a header's class to g++.
    target_compile_options(tsf_warnings INTERFACE -Wno-subobject-linkage)
  endif()
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # clang reads g++ 12's <expected> as empty unless the concepts level it checks for is announced.
  target_compile_options(tsf_warnings INTERFACE -U__cpp_concepts -D__cpp_concepts=202002L)
endif()
if(TSF_WERROR)
  target_compile_options(tsf_warnings INTERFACE -Werror)
endif()

add_library(tsf_sanitize INTERFACE)
if(TSF_SANITIZE)
  # g++ 12 raises false maybe-uninitialized warnings inside libstdc++ (std::function, <regex>) once
  # the sanitizers instrument it; the plain build still reports that warning.
  # Globals (every string literal among them) go unguarded: registering them was a third of each
  # test program's start, and ctest starts the program once per test.
  target_compile_options(tsf_sanitize INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined -Wno-maybe-uninitialized --param=asan-globals=0)
  target_link_options(tsf_sanitize INTERFACE -fsanitize=address,undefined)
endif()
if(TSF_FUZZ)
  # All our code carries libFuzzer's coverage hooks and the sanitizers; only the harness programs
  # link the fuzzer's own main (fuzz/CMakeLists.txt).
  target_compile_options(tsf_sanitize INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tsf_sanitize INTERFACE -fsanitize=address,undefined)
endif()

# The tests' own code (suites, fixtures, fakes, fuzz replays, the benchmarks' compile check): in the
# sanitizer build it compiles without optimisation, 40 % less time for most of the build, while the
# code under test keeps -O1. The fight guard stays optimised: it compares the engine with a loop of
# its own.
add_library(tsf_test_code INTERFACE)
if(TSF_SANITIZE)
  target_compile_options(tsf_test_code INTERFACE $<$<CONFIG:Debug>:-O0>)
endif()

# Every target of ours links this.
add_library(tsf_options INTERFACE)
target_link_libraries(tsf_options INTERFACE tsf_warnings tsf_sanitize)
target_include_directories(tsf_options INTERFACE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
