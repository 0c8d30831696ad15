#pragma once
// One running instance per user session: the first start owns a name on the session bus (the
// application identifier followed by ".SingleInstance"); a later start calls the owner's
// Activate method, which shows the owner's window, and ends.

#include <functional>
#include <memory>
#include <string>

namespace tovik_sf_shell {

class SingleInstance {
 public:
  enum class Outcome {
    primary,      // this process owns the name
    handed_over,  // another process owns it and was asked to show its window
    no_bus,       // no session bus: every start runs on its own
  };

  // `on_activate` runs on the main thread whenever a later start hands over.
  SingleInstance(std::string identifier, std::function<void()> on_activate);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Outcome claim();

  // Gives the name up and waits until the bus has done so, so that a new start made right after
  // (a restart) finds it free.
  void release();

  const std::string& bus_name() const { return bus_name_; }

 private:
  struct Impl;
  std::string bus_name_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovik_sf_shell
