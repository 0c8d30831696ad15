#pragma once
// The program keeps a few memories for the whole process (learned endpoints, hold-backs, caches,
// lines already reported). Each test starts with all of them empty, so no test depends on which
// tests ran before it or how often it runs.

namespace tovik_sf_test {

// Empties every process-wide memory.
void forget_process_memories();

// Adds the listener that empties them before each test.
void forget_process_memories_before_each_test();

}  // namespace tovik_sf_test
