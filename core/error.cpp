/*
 * Builds the errors the client reports and turns them into display text. Each factory here creates
 * an error with its kind and then fills just the fields that kind uses, so to_string can switch on
 * the kind and know which of text_, number_ and errors_ to read. A MultipleErrors error holds
 * other errors, and its text is put together by calling to_string on them in turn.
 */
#include "core/error.hpp"

#include "core/utf8.hpp"

namespace tovik_sf_core {

// The name is kept as a view, so its characters must outlive the error and its copies; the value
// is moved in and owned.
GameError GameError::parsing_error(std::string_view name, std::string value) {
  GameError e(Kind::ParsingError, name);
  e.text_ = std::move(value);
  return e;
}

GameError GameError::connection_error(std::string detail) {
  GameError e(Kind::ConnectionError, {});
  e.text_ = std::move(detail);
  return e;
}

GameError GameError::server_error(std::string text) {
  GameError e(Kind::ServerError, {});
  e.text_ = std::move(text);
  return e;
}

GameError GameError::unsupported_server_version(std::uint32_t version) {
  GameError e(Kind::UnsupportedServerVersion, {});
  e.number_ = version;
  return e;
}

GameError GameError::too_short_response(std::string_view name, std::size_t index, std::string raw) {
  GameError e(Kind::TooShortResponse, name);
  e.number_ = index;
  e.text_ = std::move(raw);
  return e;
}

GameError GameError::multiple_errors(std::vector<GameError> errors) {
  GameError e(Kind::MultipleErrors, {});
  e.errors_ = std::move(errors);
  return e;
}

std::string GameError::to_string() const {
  switch (kind_) {
    case Kind::InvalidRequest:
      return fmt::format("Tried to send an invalid request: {}", static_text_);
    case Kind::EmptyResponse:
      return "Received an empty response from the server";
    case Kind::ConnectionError:
      if (text_.empty()) return "Could not communicate with the server";
      return fmt::format("Could not communicate with the server: {}", text_);
    case Kind::ParsingError:
      // The value shortened, and named when there is none: a message never ends on nothing.
      return fmt::format("Error parsing the server response because {} had an unexpected value of: {}",
                         static_text_, text_.empty() ? std::string("(empty)") : utf8::quoted(text_));
    case Kind::ServerError:
      return fmt::format("Server responded with error: {}", text_);
    case Kind::UnsupportedServerVersion:
      return fmt::format("The server version {} is not supported", number_);
    case Kind::TooShortResponse:
      return fmt::format(
          "Tried to access the response for {} at [{}] , but the response is too short. The response is: {}",
          static_text_, number_, text_);
    // Line breaks go between entries, not after the last one, and an empty list gives the heading
    // alone. A nested list is not indented any further.
    case Kind::MultipleErrors: {
      std::string out = "Multiple errors occurred:\n";
      for (std::size_t k = 0; k < errors_.size(); ++k) {
        if (k) out += '\n';
        out += "  - ";
        out += errors_[k].to_string();
      }
      return out;
    }
    case Kind::Cancelled:
      return "The request was given up because the bot was stopped";
  }
  // Reached only if kind_ holds a value outside the enum, since every kind returns above.
  return {};
}

}  // namespace tovik_sf_core
