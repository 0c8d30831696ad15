#pragma once
// A fixed machine id for the credential key while it lives, so sealed values open the same in every
// test; the system's machine-id files and a fresh key come back afterwards.

#include "app/accounts/credentials.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_test {

class ScopedMachineKey {
 public:
  ScopedMachineKey() {
    ids_.write("machine-id", "6f1c2e0a9b8d4c3e8f7a6b5c4d3e2f10\n");
    tovik_sf_lib::credentials::testing::set_machine_id_files({ids_ / "machine-id"});
    tovik_sf_lib::credentials::testing::reset_key_cell();
  }
  ~ScopedMachineKey() {
    tovik_sf_lib::credentials::testing::set_machine_id_files({"/etc/machine-id", "/var/lib/dbus/machine-id"});
    tovik_sf_lib::credentials::testing::reset_key_cell();
  }
  ScopedMachineKey(const ScopedMachineKey&) = delete;
  ScopedMachineKey& operator=(const ScopedMachineKey&) = delete;

 private:
  TempDir ids_;
};

}  // namespace tovik_sf_test
