#pragma once
// The one writer's test hook, apart from the writers that end on it, so the writer needs none of
// them. Defined beside the writer in state_file.cpp.

namespace tovik_sf_lib::files {

// Tests only: called between the flushed temporary file and the rename.
namespace atomic_file_hooks {
extern void (*before_rename)();
}

}  // namespace tovik_sf_lib::files
