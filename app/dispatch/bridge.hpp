#pragma once
// The platform-free half of the page bridge: every call from a page is checked against the
// permission tables, handed to the service handler or the dispatcher, and answered exactly once on
// the main thread. Answers of a page that has gone (reload, closed view) are dropped, never
// delivered to its successor.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/context/permissions.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/shell.hpp"

namespace tovik_sf_lib::dispatch {

class Bridge {
 public:
  // Delivers one reply to the page; runs on the main thread.
  using Answer = std::function<void(const CommandReply&)>;
  // Carries out a service command ("plugin:..."); nothing when the shell has no such command.
  using ServiceHandler =
      std::function<std::optional<CommandReply>(std::string_view key, const nlohmann::json& args)>;

  Bridge(Dispatcher& dispatcher, const context::ResolvedPermissions& permissions,
         std::shared_ptr<Poster> poster, ServiceHandler services);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Main thread only.
  void call(std::string_view name, nlohmann::json args, const context::CallSite& site, Answer answer);

  // Main thread only: forgets every unanswered call (their answers are destroyed here, on the main
  // thread); replies that arrive for them later are discarded.
  void drop_pending();

  std::size_t pending() const;

 private:
  struct State;
  Dispatcher& dispatcher_;
  const context::ResolvedPermissions& permissions_;
  std::shared_ptr<Poster> poster_;
  ServiceHandler services_;
  std::shared_ptr<State> state_;
};

}  // namespace tovik_sf_lib::dispatch
