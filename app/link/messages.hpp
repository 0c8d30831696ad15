#pragma once
// The link's wire records, read strictly: a member given twice or a missing one is refused, other
// members are skipped. Bodies are at most the server's 1 MiB and nested at most 128 levels.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tovik_sf_lib::link {

struct HelloRequest {
  std::uint32_t v = 0;
  std::string cpub;
  std::string cnonce;
};

struct RpcRequest {
  std::string sid;
  std::uint64_t ctr = 0;
  std::string data;
};

// An opened call; `args` is null when the call had none.
struct Call {
  std::string cmd;
  nlohmann::json args;
  std::optional<std::string> confirm;
};

// Why a body was refused: not JSON at all (400), or JSON of another shape (422).
struct BodyError {
  bool not_json = false;
  std::string text;  // the reader's description
};

std::expected<HelloRequest, BodyError> read_hello(std::string_view body);
std::expected<RpcRequest, BodyError> read_rpc(std::string_view body);
// Surrounding white space is allowed, anything after the object is not.
std::optional<Call> read_call(std::string_view text);

}  // namespace tovik_sf_lib::link
