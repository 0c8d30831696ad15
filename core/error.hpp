#pragma once
// GameError: the one error of the game client. Callers show it by its display text and classify it
// by that text, so the texts are fixed.

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovik_sf_core {

class GameError {
 public:
  enum class Kind : std::uint8_t {
    InvalidRequest,
    EmptyResponse,
    ConnectionError,
    ParsingError,
    ServerError,
    UnsupportedServerVersion,
    TooShortResponse,
    MultipleErrors,
    // A request given up because its bot was stopped: not a connection failure, but the stop itself.
    Cancelled,
  };

  // `what`, `name`: texts fixed in the program (string literals), never outside input.
  static GameError invalid_request(std::string_view what) { return GameError(Kind::InvalidRequest, what); }
  static GameError empty_response() { return GameError(Kind::EmptyResponse, {}); }
  // `detail` says what went wrong when it is known (too large, too slow); it follows the fixed text.
  static GameError connection_error(std::string detail = {});
  static GameError parsing_error(std::string_view name, std::string value);
  static GameError server_error(std::string text);
  static GameError unsupported_server_version(std::uint32_t version);
  static GameError too_short_response(std::string_view name, std::size_t index, std::string raw);
  static GameError multiple_errors(std::vector<GameError> errors);
  static GameError cancelled() { return GameError(Kind::Cancelled, {}); }

  Kind kind() const { return kind_; }
  // InvalidRequest's text; ParsingError's and TooShortResponse's name.
  std::string_view static_text() const { return static_text_; }
  // ParsingError's value, ServerError's text, TooShortResponse's raw answer, ConnectionError's detail.
  const std::string& text() const { return text_; }
  // UnsupportedServerVersion's version, TooShortResponse's index.
  std::uint64_t number() const { return number_; }
  const std::vector<GameError>& errors() const { return errors_; }

  // The display text.
  std::string to_string() const;

  bool operator==(const GameError&) const = default;

 private:
  GameError(Kind kind, std::string_view static_text) : kind_(kind), static_text_(static_text) {}

  Kind kind_;
  std::string_view static_text_;
  std::string text_;
  std::uint64_t number_ = 0;
  std::vector<GameError> errors_;
};

}  // namespace tovik_sf_core

template <>
struct fmt::formatter<tovik_sf_core::GameError> : fmt::formatter<std::string_view> {
  auto format(const tovik_sf_core::GameError& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.to_string(), ctx);
  }
};
