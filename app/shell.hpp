#pragma once
// What the application asks of the desktop shell. The app side talks only to this interface,
// never to GTK, so everything below shell/ can be replaced by a fake in tests.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tovik_sf_lib {

// Runs closures on the shell's main thread. Safe to call from any thread; closures run in the
// order they were posted. A closure posted after the shell closed is dropped unrun.
class Poster {
 public:
  virtual ~Poster() = default;
  virtual void post(std::function<void()> task) = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Shared so that worker threads can keep posting after the shell is gone (the posts are dropped).
  virtual std::shared_ptr<Poster> poster() = 0;

  // Sends an event to the main window's page. Callable from any thread; events sent before the
  // page reported ready wait and are delivered in order once it has.
  virtual void emit_event(std::string event, const nlohmann::json& payload) = 0;

  // The main window's page has reported ready since it last (re)loaded.
  virtual bool page_ready() const = 0;
};

}  // namespace tovik_sf_lib
