#include "app/bot/registries.hpp"

namespace tovik_sf_lib::bot {

// Builds the shared registries on first use and never destroys them, even at exit.
Registries& process_registries() {
  static Registries* const registries =
      new Registries(tovik_sf_core::clock::system_clock(), state_file::default_data_folder());
  return *registries;
}

}  // namespace tovik_sf_lib::bot
