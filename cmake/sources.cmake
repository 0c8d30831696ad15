# Each layer's sources are every .cpp below its folder: adding a module is adding its file pair.
# CONFIGURE_DEPENDS re-globs on each build, so a new file never needs a CMake edit.
function(tsf_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.S")
  set(${out} ${found} PARENT_SCOPE)
endfunction()
