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

# The test build's programs each carry both libraries' line tables: linked compressed, and with the
# libraries as thin archives that name their objects instead of copying them. A build machine's disk
# may be small. (Dropping unreached functions at link would save more, but compiling every function
# into a section of its own costs the test build a tenth more compile time.)
if(TSF_SANITIZE)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-Wl,--compress-debug-sections=zlib>)
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
  endforeach()
endif()
