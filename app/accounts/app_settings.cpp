#include "app/accounts/app_settings.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <limits>
#include <system_error>
#include <type_traits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/files/atomic_file.hpp"
#include "app/files/file_lock.hpp"
#include "app/files/file_read.hpp"
#include "app/files/paths.hpp"
#include "app/files/state_file.hpp"
#include "core/json/dom.hpp"
#include "core/json/strict.hpp"

namespace tovik_sf_lib::app_settings {
namespace {

namespace fs = std::filesystem;
namespace json = tovik_sf_core::json;
using json::Reader;

constexpr char kFileName[] = "app_settings.json";
// A few kilobytes in use; a longer file is refused unread (and kept aside).
constexpr std::size_t kMaxFileBytes = std::size_t{4} << 20;

constexpr std::array<std::string_view, kFieldCount> kNames = {
#define TSF_APP_SETTING(name, Type, default_value, required) #name,
#include "app/accounts/app_settings.def"
#undef TSF_APP_SETTING
};

// Bit k: field k must be in the file.
constexpr std::uint64_t kRequiredMask = [] {
  constexpr std::array<bool, kFieldCount> required_fields = {
#define TSF_APP_SETTING(name, Type, default_value, required) required,
#include "app/accounts/app_settings.def"
#undef TSF_APP_SETTING
  };
  static_assert(kFieldCount <= 64);
  std::uint64_t mask = 0;
  for (std::size_t k = 0; k < kFieldCount; ++k) {
    if (required_fields[k]) mask |= std::uint64_t{1} << k;
  }
  return mask;
}();

std::unexpected<json::Error> fail(json::Error error) {
  return std::unexpected(std::move(error));
}

// What a wrong value is called in a type error.
std::string tree_found(const nlohmann::json& node) {
  if (node.is_array()) return "sequence";
  if (node.is_object()) return "map";
  if (node.is_null()) return "null";
  if (const auto* flag = json::flag_of(node)) return json::describe_bool(*flag);
  if (const auto* text = json::text_of(node)) return json::describe_string(*text);
  return json::describe_number(*json::number_of(node));
}

json::Error type_error(Reader& reader, std::string_view expected) {
  const auto c = reader.peek_ws();
  if (!c) return reader.peek_error("EOF while parsing a value");
  if (*c == '[') return reader.error(json::invalid_type("sequence", expected));
  if (*c == '{') return reader.error(json::invalid_type("map", expected));
  auto scalar = json::read_tree(reader);
  if (!scalar) return scalar.error();
  return reader.error(json::invalid_type(tree_found(*scalar), expected));
}

json::Result<void> read_value(Reader& reader, bool& out) {
  const auto c = reader.peek_ws();
  if (c != 't' && c != 'f') return fail(type_error(reader, "a boolean"));
  reader.bump();
  if (auto ok = reader.read_ident(*c == 't' ? "rue" : "alse"); !ok) return ok;
  out = *c == 't';
  return {};
}

json::Result<void> read_value(Reader& reader, std::uint32_t& out) {
  const auto c = reader.peek_ws();
  if (!c || !(*c == '-' || (*c >= '0' && *c <= '9'))) return fail(type_error(reader, "u32"));
  auto number = reader.read_number();
  if (!number) return fail(number.error());
  if (!number->is_integer()) {
    return fail(reader.error(json::invalid_type(json::describe_float(number->f), "u32")));
  }
  const auto value = number->as_u64();
  if (!value || *value > std::numeric_limits<std::uint32_t>::max()) {
    return fail(reader.error(json::invalid_value(json::describe_number(*number), "u32")));
  }
  out = static_cast<std::uint32_t>(*value);
  return {};
}

json::Result<void> read_value(Reader& reader, std::string& out) {
  if (reader.peek_ws() != '"') return fail(type_error(reader, "a string"));
  reader.bump();
  auto text = reader.read_string_body();
  if (!text) return fail(text.error());
  out.assign(text->begin(), text->end());
  return {};
}

json::Result<void> read_value(Reader& reader, std::optional<std::string>& out) {
  if (reader.peek_ws() == 'n') {
    reader.bump();
    if (auto null = reader.read_ident("ull"); !null) return null;
    out.reset();
    return {};
  }
  std::string text;
  if (auto ok = read_value(reader, text); !ok) return ok;
  out = std::move(text);
  return {};
}

json::Result<void> read_value(Reader& reader, std::vector<std::string>& out) {
  if (reader.peek_ws() != '[') return fail(type_error(reader, "a sequence"));
  reader.bump();
  std::vector<std::string> list;
  bool first = true;
  while (true) {
    auto more = reader.seq_has_next(first);
    if (!more) return fail(more.error());
    if (!*more) break;
    std::string text;
    if (auto ok = read_value(reader, text); !ok) return ok;
    list.push_back(std::move(text));
  }
  out = std::move(list);
  return {};
}

enum class Field : std::size_t {
#define TSF_APP_SETTING(name, Type, default_value, required) name,
#include "app/accounts/app_settings.def"
#undef TSF_APP_SETTING
};

json::Result<void> read_field(AppSettings& settings, std::size_t index, Reader& reader) {
  switch (static_cast<Field>(index)) {
#define TSF_APP_SETTING(name, Type, default_value, required) \
  case Field::name:                                          \
    return read_value(reader, settings.name);
#include "app/accounts/app_settings.def"
#undef TSF_APP_SETTING
  }
  return {};
}

json::Result<AppSettings> read_file(const fs::path& file) {
  auto bytes = files::read_whole_file(file, kMaxFileBytes);
  if (!bytes) return fail(Reader::unplaced(bytes.error()));
  return from_text(*bytes);
}

// The caller holds the file's lock.
std::expected<void, std::string> save_locked(const fs::path& file, const AppSettings& settings) {
  std::string text;
  try {
    text = to_file_text(settings);
  } catch (const std::exception& error) {
    return std::unexpected(fmt::format("Failed to serialize app settings: {}", error.what()));
  }
  // A file that does not read is kept aside rather than lost to the new one; without a copy it is
  // not replaced.
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0 && !read_file(file)) {
    if (auto bytes = files::read_whole_file(file, kMaxFileBytes)) {
      fs::path bad = file;
      bad += ".bad";
      if (auto kept = files::write_file_atomic_reason(bad, *bytes); !kept) {
        return std::unexpected(fmt::format(
            "Failed to write app settings: the file does not read and no copy of it could be kept ({}): "
            "not replaced",
            kept.error()));
      }
    }
  }
  // The system's reason alone: the writer's own sentence would repeat the path.
  if (auto written = files::replace(file, text); !written) {
    return std::unexpected(
        fmt::format("Failed to write app settings: {}",
                    std::error_code(written.error().error, std::generic_category()).message()));
  }
  return {};
}

template <class T>
nlohmann::ordered_json json_of(const T& value) {
  return value;
}

nlohmann::ordered_json json_of(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::optional<fs::path> path() {
  auto data = files::data_dir();
  if (!data) return std::nullopt;
  return *data / kFileName;
}

AppSettings AppSettings::load() {
  const auto file = path();
  if (!file) return {};
  auto settings = read_file(*file);
  return settings ? std::move(*settings) : AppSettings{};
}

std::expected<void, std::string> AppSettings::save(const AppSettings& settings) {
  const auto file = path();
  if (!file) return std::unexpected("Cannot find config dir");
  files::make_private_dirs(file->parent_path());
  files::FileLock lock(*file);
  return save_locked(*file, settings);
}

void AppSettings::set_character_skipped(std::string_view key, bool skipped) {
  std::erase(skipped_characters, key);
  if (skipped) skipped_characters.emplace_back(key);
}

runtime_limits::AppLimitSettings AppSettings::limit_settings() const {
  runtime_limits::AppLimitSettings limits;
  limits.keep_history = keep_history;
  limits.retention_days = retention_days;
  limits.log_max_disk_mb = log_max_disk_mb;
  limits.log_to_disk = log_to_disk;
  limits.log_memory_lines = log_memory_lines;
  limits.analytics_full_resolution_hours = analytics_full_resolution_hours;
  limits.analytics_max_snapshots = analytics_max_snapshots;
  limits.analytics_keep_session = analytics_keep_session;
  return limits;
}

std::expected<void, std::string> update(const std::function<void(AppSettings&)>& change) {
  const auto file = path();
  if (!file) return std::unexpected("Cannot find config dir");
  files::make_private_dirs(file->parent_path());
  files::FileLock lock(*file);
  auto read = read_file(*file);
  AppSettings settings = read ? std::move(*read) : AppSettings{};
  change(settings);
  return save_locked(*file, settings);
}

nlohmann::ordered_json to_json_tree(const AppSettings& settings) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
#define TSF_APP_SETTING(name, Type, default_value, required) object[#name] = json_of(settings.name);
#include "app/accounts/app_settings.def"
#undef TSF_APP_SETTING
  return object;
}

std::string to_json_text(const AppSettings& settings, bool pretty) {
  return to_json_tree(settings).dump(pretty ? 2 : -1);
}

json::Result<AppSettings> from_text(std::string_view text) {
  Reader reader(text);
  AppSettings settings;
  auto read = json::read_object(reader, "struct AppSettings", type_error, kNames,
                                json::ObjectRules{.required = kRequiredMask},
                                [&](std::size_t index) { return read_field(settings, index, reader); });
  if (!read) return fail(read.error());
  if (auto end = reader.finish(); !end) return fail(end.error());
  return settings;
}

namespace {

// The tree's counterparts of the text readers above, word for word: a page's object is read where
// it stands, never written out and read again.
std::unexpected<std::string> tree_type_error(const nlohmann::json& node, std::string_view expected) {
  return std::unexpected(json::invalid_type(tree_found(node), expected));
}

std::expected<void, std::string> read_node(const nlohmann::json& node, bool& out) {
  const auto* flag = json::flag_of(node);
  if (flag == nullptr) return tree_type_error(node, "a boolean");
  out = *flag;
  return {};
}

std::expected<void, std::string> read_node(const nlohmann::json& node, std::uint32_t& out) {
  const auto number = json::number_of(node);
  if (!number) return tree_type_error(node, "u32");
  if (!number->is_integer())
    return std::unexpected(json::invalid_type(json::describe_float(number->f), "u32"));
  const auto value = number->as_u64();
  if (!value || *value > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(json::invalid_value(json::describe_number(*number), "u32"));
  out = static_cast<std::uint32_t>(*value);
  return {};
}

std::expected<void, std::string> read_node(const nlohmann::json& node, std::string& out) {
  const auto* text = json::text_of(node);
  if (text == nullptr) return tree_type_error(node, "a string");
  out = *text;
  return {};
}

std::expected<void, std::string> read_node(const nlohmann::json& node, std::optional<std::string>& out) {
  if (node.is_null()) {
    out.reset();
    return {};
  }
  std::string text;
  if (auto ok = read_node(node, text); !ok) return ok;
  out = std::move(text);
  return {};
}

std::expected<void, std::string> read_node(const nlohmann::json& node, std::vector<std::string>& out) {
  if (!node.is_array()) return tree_type_error(node, "a sequence");
  std::vector<std::string> list;
  list.reserve(node.size());
  for (const auto& item : node) {
    std::string text;
    if (auto ok = read_node(item, text); !ok) return ok;
    list.push_back(std::move(text));
  }
  out = std::move(list);
  return {};
}

}  // namespace

std::expected<AppSettings, std::string> from_tree(const nlohmann::json& object) {
  if (!object.is_object()) return tree_type_error(object, "struct AppSettings");
  AppSettings settings;
  // The members in the tree's order, as its text would give them; unknown keys are ignored.
  for (auto it = object.begin(); it != object.end(); ++it) {
    const auto name = std::find(kNames.begin(), kNames.end(), it.key());
    if (name == kNames.end()) continue;
    std::expected<void, std::string> read;
    switch (static_cast<Field>(name - kNames.begin())) {
#define TSF_APP_SETTING(name, Type, default_value, required) \
  case Field::name:                                          \
    read = read_node(*it, settings.name);                    \
    break;
#include "app/accounts/app_settings.def"
#undef TSF_APP_SETTING
    }
    if (!read) return std::unexpected(std::move(read.error()));
  }
  for (std::size_t k = 0; k < kFieldCount; ++k) {
    if ((kRequiredMask >> k & 1u) != 0 && !object.contains(kNames[k]))
      return std::unexpected(json::missing_field(kNames[k]));
  }
  return settings;
}

}  // namespace tovik_sf_lib::app_settings
