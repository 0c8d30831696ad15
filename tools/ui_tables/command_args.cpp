#include "tools/ui_tables/command_args.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"

namespace tsf_ui_tables {
namespace {

namespace dispatch = tovik_sf_lib::dispatch;

std::string_view ts_kind(dispatch::ColumnKind kind) {
  switch (kind) {
    case dispatch::ColumnKind::text:
      return "string";
    case dispatch::ColumnKind::boolean:
      return "boolean";
    case dispatch::ColumnKind::integer:
    case dispatch::ColumnKind::number:
      return "number";
    case dispatch::ColumnKind::integers:
      return "number[]";
    case dispatch::ColumnKind::json:
      return "unknown";
  }
  return "unknown";
}

bool ts_identifier(std::string_view key) {
  if (key.empty() || std::isdigit(static_cast<unsigned char>(key.front()))) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  });
}

std::string arg_type(const dispatch::CommandRow& row) {
  if (row.columns.empty()) return "Record<string, never>";
  std::string out = "{";
  for (const auto& column : row.columns) {
    out += " ";
    out += ts_identifier(column.key) ? std::string(column.key) : nlohmann::json(column.key).dump();
    switch (column.rule) {
      case dispatch::ColumnRule::required:
        out += ": " + std::string(ts_kind(column.kind));
        break;
      case dispatch::ColumnRule::optional:
        // Absent and null both read as nothing.
        out += "?: " + std::string(ts_kind(column.kind)) +
               (column.kind == dispatch::ColumnKind::json ? "" : " | null");
        break;
      case dispatch::ColumnRule::if_sent:
        // Read as sent, null included, but never absent: a call without it is refused.
        out += ": unknown";
        break;
    }
    out += ";";
  }
  return out + " }";
}

}  // namespace

std::string command_arg_types() {
  std::vector<const dispatch::CommandRow*> rows;
  for (const auto& row : dispatch::command_rows())
    rows.push_back(&row);
  std::sort(rows.begin(), rows.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
  std::string out =
      "// Written by tools/ui_tables from the columns of app/dispatch/commands.def, the arguments each\n"
      "// command's reader takes before its body runs; the build checks this copy against a fresh one.\n"
      "// Regenerate by copying <build>/ui/generated/tables/command_args.ts here.\n\n"
      "export type CommandArgs = {\n";
  for (const auto* row : rows)
    out += "  " + std::string(row->name) + ": " + arg_type(*row) + ";\n";
  out += "};\n";
  return out;
}

}  // namespace tsf_ui_tables
