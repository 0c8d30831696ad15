#pragma once
// The platform-free half of the page bridge: every call from a page is checked against the
// permission tables, handed to the service handler or the dispatcher, and answered exactly once on
// the main thread. Answers of a page that has gone (reload, closed view) are dropped, never
// delivered to its successor.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/context/permissions.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/shell.hpp"

namespace tovik_sf_lib::dispatch {

// The largest message a page may send: well above the largest legitimate one, an exported backup.
inline constexpr std::size_t kMaxPageMessageBytes = 32u << 20;

// Reads one page message: larger than the cap, nested past the JSON reader's budget, malformed, no
// object, or of a shape whose tree would take more than a small multiple of its size, it fails with
// the text the page is answered. The text is read once, by the strict reader, straight into the tree
// (see tovik_sf_core::json::read_tree): the size is checked first, the depth and the tree's cost as
// it is built, so no recursive walk ever meets a hostile shape. A key given twice keeps its later
// value, except inside an argument of a Record column, which its column then refuses.
std::expected<nlohmann::json, std::string> parse_page_message(std::string_view text);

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
