// The JSON forms of rewards and of the mail: combat log, inbox, news and claimable deliveries.

#include "core/gamestate/json_values.hpp"
#include "core/gamestate/view_json.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using json::Writer;

// Rows pair the JSON key with the member it is taken from. The key is a separate string, so
// renaming a member leaves the output unchanged as long as the string stays. The 2 in the type is
// the row count and has to change with the rows.
constexpr json::FieldTable<Reward, 2> kSocialJsonRewardFields{std::array{
    TSF_JSON_FIELD(Reward, "typ", typ),
    TSF_JSON_FIELD(Reward, "amount", amount),
}};

constexpr json::FieldTable<CombatLogEntry, 5> kSocialJsonCombatLogFields{std::array{
    TSF_JSON_FIELD(CombatLogEntry, "msg_id", msg_id),
    TSF_JSON_FIELD(CombatLogEntry, "player_name", player_name),
    TSF_JSON_FIELD(CombatLogEntry, "won", won),
    TSF_JSON_FIELD(CombatLogEntry, "battle_type", battle_type),
    TSF_JSON_FIELD(CombatLogEntry, "time", time),
}};

constexpr json::FieldTable<InboxEntry, 6> kSocialJsonInboxFields{std::array{
    TSF_JSON_FIELD(InboxEntry, "msg_typ", msg_typ),
    TSF_JSON_FIELD(InboxEntry, "from", from),
    TSF_JSON_FIELD(InboxEntry, "msg_id", msg_id),
    TSF_JSON_FIELD(InboxEntry, "title", title),
    TSF_JSON_FIELD(InboxEntry, "date", date),
    TSF_JSON_FIELD(InboxEntry, "read", read),
}};

constexpr json::FieldTable<NewsEntry, 4> kSocialJsonNewsFields{std::array{
    TSF_JSON_FIELD(NewsEntry, "news_id", news_id),
    TSF_JSON_FIELD(NewsEntry, "title", title),
    TSF_JSON_FIELD(NewsEntry, "date", date),
    TSF_JSON_FIELD(NewsEntry, "read", read),
}};

constexpr json::FieldTable<Claimable, 6> kSocialJsonClaimableFields{std::array{
    TSF_JSON_FIELD(Claimable, "msg_id", msg_id),
    TSF_JSON_FIELD(Claimable, "typ", typ),
    TSF_JSON_FIELD(Claimable, "status", status),
    TSF_JSON_FIELD(Claimable, "name", name),
    TSF_JSON_FIELD(Claimable, "received", received),
    TSF_JSON_FIELD(Claimable, "claimable_until", claimable_until),
}};

constexpr json::FieldTable<OpenClaimable, 2> kSocialJsonOpenClaimableFields{std::array{
    TSF_JSON_FIELD(OpenClaimable, "items", items),
    TSF_JSON_FIELD(OpenClaimable, "resources", resources),
}};

// The list rows rely on the overloads for their element types, so a new kind of list in Mail needs
// a write_json for its element as well as a row here.
constexpr json::FieldTable<Mail, 7> kSocialJsonMailFields{std::array{
    TSF_JSON_FIELD(Mail, "combat_log", combat_log),
    TSF_JSON_FIELD(Mail, "inbox_capacity", inbox_capacity),
    TSF_JSON_FIELD(Mail, "inbox", inbox),
    TSF_JSON_FIELD(Mail, "news_inbox", news_inbox),
    TSF_JSON_FIELD(Mail, "claimables", claimables),
    TSF_JSON_FIELD(Mail, "open_msg", open_msg),
    TSF_JSON_FIELD(Mail, "open_claimable", open_claimable),
}};

}  // namespace

// Has two modes. Normally it writes the one kind that typ holds: a bare name, or an object around
// the payload for Fruit and Mount. When the writer is collecting types, it instead writes the form
// of every kind, whatever typ.kind is.
void write_json(Writer& w, const RewardType& typ) {
  using K = RewardType::Kind;
  if (w.writes_types()) [[unlikely]] {
    begin_one_of(w);
    // Walks the enum by number, which needs the kinds to run from 0 without gaps and Unknown to
    // stay last; a kind placed after Unknown would be left out of the forms.
    for (auto k = 0; k <= static_cast<int>(K::Unknown); ++k) {
      const auto kind = static_cast<K>(k);
      // The same test decides the value output further down. A new kind with a payload must be
      // added to both, or the described form and the written value would disagree.
      if (kind != K::Fruit && kind != K::Mount) {
        w.string(name_of(kind));
        continue;
      }
      begin_variant_form(w, name_of(kind));
      // typ.habitat and typ.mount are both used in this loop regardless of typ.kind, so here they
      // serve to describe a type, not to give a meaningful value.
      if (kind == K::Fruit) {
        write_field_json(w, typ.habitat);
      } else {
        write_field_json(w, typ.mount);
      }
      w.end_object();
    }
    // Returning here keeps the value form below from being written after the list of forms.
    return end_one_of(w);
  }
  // Kinds without a payload end here as a plain string; an object is opened just for Fruit and
  // Mount.
  if (typ.kind != K::Fruit && typ.kind != K::Mount) return w.string(name_of(typ.kind));
  w.begin_variant(name_of(typ.kind));
  if (typ.kind == K::Fruit) {
    write_json(w, typ.habitat);
  } else {
    write_json(w, typ.mount);
  }
  // Closes the object that begin_variant opened; the early return above has none to close.
  w.end_object();
}

void write_json(Writer& w, const Reward& reward) {
  json::write_record(w, kSocialJsonRewardFields, reward);
}
void write_json(Writer& w, const CombatLogEntry& entry) {
  json::write_record(w, kSocialJsonCombatLogFields, entry);
}
void write_json(Writer& w, const InboxEntry& entry) {
  json::write_record(w, kSocialJsonInboxFields, entry);
}
void write_json(Writer& w, const NewsEntry& entry) {
  json::write_record(w, kSocialJsonNewsFields, entry);
}
void write_json(Writer& w, const Claimable& claimable) {
  json::write_record(w, kSocialJsonClaimableFields, claimable);
}
// The resources list holds Reward values, so its entries take the form given by the Reward
// overload above.
void write_json(Writer& w, const OpenClaimable& claimable) {
  json::write_record(w, kSocialJsonOpenClaimableFields, claimable);
}
void write_json(Writer& w, const Mail& mail) {
  json::write_record(w, kSocialJsonMailFields, mail);
}

}  // namespace tovik_sf_core::gamestate
