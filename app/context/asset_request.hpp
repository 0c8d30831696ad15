#pragma once
// Answers the main window's requests for the embedded interface: address to key, the fallbacks
// that let page routes load the page, media type, and the headers every answer carries.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/context/file_store.hpp"

namespace tovik_sf_lib::context {

struct AssetAnswer {
  std::string key;  // the store key that answered
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The store key a request address asks for, before fallbacks: query and fragment dropped, the
// origin removed (another origin leaves nothing), one trailing "/" removed, percent-decoded with
// invalid UTF-8 replaced, and "/index.html" for an empty path.
std::string request_key(std::string_view uri, std::string_view origin);

// Percent-decodes `text`; byte sequences that are not UTF-8 become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// The media type of an answer: recognised bytes first, else the requested path's extension.
std::string media_type(std::string_view requested_path, std::string_view body);

// Serves one request. Fails (with a sentence for the log) for a method other than GET, for a path
// with a ".." segment, and when not even "/index.html" is in the store.
std::expected<AssetAnswer, std::string> serve_asset(const FileStore& store, std::string_view policy,
                                                    std::string_view method, std::string_view uri,
                                                    std::string_view origin);

}  // namespace tovik_sf_lib::context
