# lld links the large test programs several times faster than GNU ld (each links both static
# libraries with their debug information).
option(TSF_LLD "Link with lld when it is installed" ON)
find_program(TSF_LLD_PROGRAM ld.lld)
if(TSF_LLD AND TSF_LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()

# ctest starts the test program afresh for every test. Linked as a position-independent executable,
# the sanitized test program spends 0.7 s of each 1.2 s start applying 3.5 million relocations in the
# loader; linked at a fixed address it applies none. The start command's build stays a PIE.
if(TSF_SANITIZE)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

# The test build links some sixty sanitized programs, each with both libraries and their line
# tables: 8.5 GB on disk, more than a build machine may have free. Functions in sections of their
# own let the linker keep only what a program reaches (a fuzz replay uses a sliver of the library),
# the line tables go compressed, and the libraries are thin archives naming their objects instead
# of copying them. Together about 3 GB. The start command's build is left as it is.
if(TSF_SANITIZE)
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-Wl,--gc-sections>
                   $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-Wl,--compress-debug-sections=zlib>)
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
  endforeach()
endif()
