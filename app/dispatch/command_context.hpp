#pragma once
// What command bodies may reach. Later rows of the command table add what they need here (the
// application state, settings), so a body's signature never changes.

namespace tovik_sf_lib {
class Shell;
}

namespace tovik_sf_lib::dispatch {

struct CommandContext {
  Shell* shell = nullptr;  // set once the shell exists; null in tests that need none
};

}  // namespace tovik_sf_lib::dispatch
