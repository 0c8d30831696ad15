# lld links the large test programs several times faster than GNU ld (each links both static
# libraries with their debug information).
option(TSF_LLD "Link with lld when it is installed" ON)
find_program(TSF_LLD_PROGRAM ld.lld)
if(TSF_LLD AND TSF_LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()
