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
