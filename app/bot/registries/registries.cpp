/*
 * Hands out one shared set through an atomic pointer, taking a lock only while the pointer is
 * null. Renewal sets it back to null, so the next call makes a fresh set.
 */
#include "app/bot/registries/registries.hpp"

#include <atomic>
#include <mutex>
#include <vector>

#include "app/bot/registries/registries_testing.hpp"

namespace tovik_sf_lib::bot {
namespace {

std::atomic<Registries*>& current_registries() {
  static std::atomic<Registries*> current{nullptr};
  return current;
}

}  // namespace

Registries& process_registries() {
  Registries* current = current_registries().load(std::memory_order_acquire);
  if (current != nullptr) return *current;
  static std::mutex making;
  std::lock_guard lock(making);
  // Another thread may have made the set while this one waited for the lock.
  current = current_registries().load(std::memory_order_acquire);
  if (current == nullptr) {
    current = new Registries(tovik_sf_core::clock::system_clock(), state_file::default_data_folder());
    current_registries().store(current, std::memory_order_release);
  }
  return *current;
}

void renew_process_registries_for_testing() {
  static std::mutex retiring;
  static std::vector<Registries*>* retired = new std::vector<Registries*>;
  std::lock_guard lock(retiring);
  // Kept, not deleted, as references handed out earlier may still be in use.
  if (Registries* old = current_registries().exchange(nullptr, std::memory_order_acq_rel))
    retired->push_back(old);
}

}  // namespace tovik_sf_lib::bot
