#include "app/dispatch/bridge.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/page_message.hpp"
#include "core/json/dom.hpp"

namespace tovik_sf_lib::dispatch {

namespace {

// A key given twice keeps its later value, as the settings and configurations want; an argument
// of a Record column (a record that takes each key once) becomes the mark its column refuses, for
// the first key repeated among its own members. An object inside such an argument that gave a key
// twice becomes the mark too: the record's reader takes it as a map with a repeated key.
void mark_repeated_record_keys(nlohmann::json& message,
                               const std::vector<tovik_sf_core::json::RepeatedKey>& repeated) {
  const auto name = message.find("cmd");
  const auto args = message.find("args");
  if (name == message.end() || !name->is_string() || args == message.end() || !args->is_object()) return;
  const CommandRow* row = find_command_row(name->get_ref<const std::string&>());
  if (row == nullptr) return;
  for (const auto& repeat : repeated) {
    if (repeat.path.size() < 2 || repeat.path[0] != "args") continue;
    const auto& key = repeat.path[1];
    const bool record = std::any_of(row->columns.begin(), row->columns.end(), [&](const ArgColumn& column) {
      return column.keys_once && column.key == key;
    });
    if (!record) continue;
    const auto top = args->find(key);
    nlohmann::json* value = top == args->end() ? nullptr : &*top;
    // Down to the object that holds the repeat; a mark met on the way already refuses it.
    for (std::size_t i = 2; i < repeat.path.size() && value != nullptr; ++i) {
      const auto& step = repeat.path[i];
      if (value->is_object()) {
        const auto inner = value->find(step);
        value = inner == value->end() ? nullptr : &*inner;
      } else if (value->is_array()) {
        std::size_t at = 0;
        const auto [end, error] = std::from_chars(step.data(), step.data() + step.size(), at);
        value = error == std::errc() && end == step.data() + step.size() && at < value->size() ? &(*value)[at]
                                                                                               : nullptr;
      } else {
        value = nullptr;
      }
    }
    if (value == nullptr || value->is_binary()) continue;
    *value = repeated_key_mark(repeat.key);
  }
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_page_message(std::string_view text) {
  if (text.size() > kMaxPageMessageBytes)
    return std::unexpected(fmt::format("Invalid message: larger than {} bytes", kMaxPageMessageBytes));
  // Counted as the tree is built: a text of empty arrays and objects would take some thirty times
  // its size.
  const std::string over_budget =
      fmt::format("it would take more than {} bytes of memory per byte", kPageMessageTreeBytesPerByte);
  std::vector<tovik_sf_core::json::RepeatedKey> repeated;
  auto body = tovik_sf_core::json::parse_tree(
      text, {.max_tree_bytes = kPageMessageTreeBytesPerByte * text.size() + kPageMessageTreeAllowance,
             .over_budget = over_budget,
             .repeated_keys = &repeated});
  if (!body) return std::unexpected(fmt::format("Invalid message: {}", body.error().to_string()));
  if (!body->is_object()) return std::unexpected("Invalid message");
  if (!repeated.empty()) mark_repeated_record_keys(*body, repeated);
  return std::move(*body);
}

struct Bridge::State {
  std::unordered_map<std::uint64_t, Answer> pending;
  std::uint64_t next_id = 0;

  void finish(std::uint64_t id, const CommandReply& reply) {
    auto it = pending.find(id);
    if (it == pending.end()) return;
    Answer answer = std::move(it->second);
    pending.erase(it);
    answer(reply);
  }
};

Bridge::Bridge(Dispatcher& dispatcher, const context::ResolvedPermissions& permissions,
               std::shared_ptr<Poster> poster, ServiceHandler services)
    : dispatcher_(dispatcher),
      permissions_(permissions),
      poster_(std::move(poster)),
      services_(std::move(services)),
      state_(std::make_shared<State>()) {}

Bridge::~Bridge() = default;

void Bridge::call(std::string_view name, nlohmann::json args, const context::CallSite& site, Answer answer) {
  if (auto access = context::check_command_access(permissions_, name, site); !access) {
    answer(CommandReply::failure(std::move(access.error())));
    return;
  }
  if (name.starts_with("plugin:")) {
    std::optional<CommandReply> reply = services_ ? services_(name, args) : std::nullopt;
    answer(reply ? std::move(*reply) : CommandReply::failure(not_found_text(name)));
    return;
  }
  const std::uint64_t id = state_->next_id++;
  state_->pending.emplace(id, std::move(answer));
  // The reply may come from a worker: it travels to the main thread through the poster and finds
  // its call there, unless the page went away in between.
  dispatcher_.invoke(name, std::move(args),
                     [poster = poster_, weak = std::weak_ptr<State>(state_), id](CommandReply reply) {
                       poster->post([weak, id, reply = std::move(reply)] {
                         if (auto state = weak.lock()) state->finish(id, reply);
                       });
                     });
}

void Bridge::drop_pending() {
  state_->pending.clear();
}

std::size_t Bridge::pending() const {
  return state_->pending.size();
}

}  // namespace tovik_sf_lib::dispatch
