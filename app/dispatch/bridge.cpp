#include "app/dispatch/bridge.hpp"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/dispatch/page_message.hpp"
#include "core/json/reader.hpp"

namespace tovik_sf_lib::dispatch {
namespace {

// The places, counted over the text's numbers in order, of the numbers written "-0". nlohmann reads
// them as the integer 0; the JSON reader reads a float, -0.0, and its answer is the rule.
std::vector<std::size_t> negative_zero_numbers(std::string_view text) {
  std::vector<std::size_t> found;
  std::size_t number = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        i += text[i] == '\\' ? 1 : 0;
      ++i;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = i;
      while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '-' || text[i] == '+' ||
                                 text[i] == '.' || text[i] == 'e' || text[i] == 'E'))
        ++i;
      if (text.substr(start, i - start) == "-0") found.push_back(number);
      ++number;
    } else {
      ++i;
    }
  }
  return found;
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_page_message(std::string_view text) {
  if (text.size() > kMaxPageMessageBytes)
    return std::unexpected(fmt::format("Invalid message: larger than {} bytes", kMaxPageMessageBytes));
  if (auto checked = tovik_sf_core::json::validate(text); !checked)
    return std::unexpected(fmt::format("Invalid message: {}", checked.error().to_string()));
  // Counted before the tree is built: a text of empty arrays and objects would take some thirty
  // times its size.
  if (page_message_tree_bytes(text) > kPageMessageTreeBytesPerByte * text.size() + kPageMessageTreeAllowance)
    return std::unexpected(fmt::format("Invalid message: it would take more than {} bytes of memory per byte",
                                       kPageMessageTreeBytesPerByte));
  const auto negative_zeros = negative_zero_numbers(text);
  nlohmann::json body;
  if (negative_zeros.empty()) {
    body = nlohmann::json::parse(text, nullptr, false);
  } else {
    std::size_t number = 0;
    std::size_t next = 0;
    body = nlohmann::json::parse(
        text,
        [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
          if (event != nlohmann::json::parse_event_t::value || !parsed.is_number()) return true;
          if (next < negative_zeros.size() && negative_zeros[next] == number) {
            parsed = -0.0;
            ++next;
          }
          ++number;
          return true;
        },
        false);
  }
  if (!body.is_object()) return std::unexpected("Invalid message");
  return body;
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
