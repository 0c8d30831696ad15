#include "app/link/sessions.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tovik_sf_lib::link {

bool CallWindow::accept(std::uint64_t counter) {
  if (!last_) {
    last_ = counter;
    seen_ = 1;
    return true;
  }
  if (counter > *last_) {
    const std::uint64_t shift = counter - *last_;
    // A shift of the whole width is undefined in C++; the window is then simply empty.
    seen_ = shift >= 64 ? 0 : seen_ << shift;
    seen_ |= 1;
    last_ = counter;
    return true;
  }
  const std::uint64_t d = *last_ - counter;
  if (d >= 64 || (seen_ >> d & 1) != 0) return false;
  seen_ |= std::uint64_t{1} << d;
  return true;
}

bool CallWindow::fresh(std::uint64_t counter) const {
  if (!last_ || counter > *last_) return true;
  const std::uint64_t d = *last_ - counter;
  return d < 64 && (seen_ >> d & 1) == 0;
}

void SessionTable::purge(std::chrono::steady_clock::time_point now) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  std::erase_if(sessions_, [now](const auto& entry) {
    const auto idle = duration_cast<seconds>(now - entry.second.last_use);
    return idle >= (entry.second.confirmed ? kConfirmedIdle : kUnconfirmedIdle);
  });
}

void SessionTable::note_hello(const std::string& peer, std::chrono::steady_clock::time_point now,
                              double count) {
  const auto decayed = [now](const HelloRate& rate) {
    const double seconds = std::chrono::duration<double>(now - rate.last).count();
    return rate.score * std::exp(-seconds / kHelloRateSeconds);
  };
  if (rates_.size() >= kMaxTrackedAddresses && !rates_.contains(peer)) {
    std::erase_if(rates_, [&](const auto& entry) { return decayed(entry.second) < 0.5; });
    if (rates_.size() >= kMaxTrackedAddresses) {
      const auto quietest = std::min_element(rates_.begin(), rates_.end(), [&](const auto& a, const auto& b) {
        return decayed(a.second) < decayed(b.second);
      });
      rates_.erase(quietest);
    }
  }
  HelloRate& rate = rates_[peer];
  rate.score = std::max(0.0, decayed(rate) + count);
  rate.last = now;
}

bool SessionTable::retrying(const std::string& peer, std::chrono::steady_clock::time_point now) const {
  const auto it = refused_.find(peer);
  return it != refused_.end() && now - it->second < kRetryWindow;
}

void SessionTable::note_refused(const std::string& peer, std::chrono::steady_clock::time_point now) {
  refused_[peer] = now;
  refused_order_.emplace_back(peer, now);
  while (!refused_order_.empty() &&
         (refused_order_.size() > kMaxRetrying || now - refused_order_.front().second >= kRetryWindow)) {
    const auto& [oldest, at] = refused_order_.front();
    // Only its latest refusal takes the address out.
    if (const auto it = refused_.find(oldest); it != refused_.end() && it->second == at) refused_.erase(it);
    refused_order_.pop_front();
  }
}

SessionTable::Insert SessionTable::insert(std::string sid, LinkSession session,
                                          std::chrono::steady_clock::time_point now) {
  purge(now);
  // Only a hello that is taken counts in its address's rate: a peer trying again after a refusal
  // must not look louder for it than the addresses that hold the places.
  if (sessions_.size() >= kMaxSessions) {
    // The half-open places are shared out among the addresses holding them, the newcomer's
    // counted: one holding its share or more gives up its own least recently used. Any other
    // takes one of another address: a flood, from one address or from many, so takes its own
    // places and leaves a newcomer's.
    std::unordered_map<std::string, std::size_t> unconfirmed;
    std::unordered_map<std::string, bool> paired_from;
    std::size_t half_open = 0;
    for (const auto& [id, other] : sessions_)
      if (!other.confirmed) {
        ++unconfirmed[other.peer];
        ++half_open;
      } else {
        paired_from[other.peer] = true;
      }
    const std::size_t own = unconfirmed[session.peer];
    const std::size_t share = std::max<std::size_t>(1, half_open / unconfirmed.size());
    const bool own_only = own >= share;
    std::unordered_map<std::string, double> rate;
    const auto rate_of = [&](const std::string& peer) {
      const auto it = rate.find(peer);
      if (it != rate.end()) return it->second;
      const auto known = rates_.find(peer);
      double score = 0;
      if (known != rates_.end())
        score =
            known->second.score *
            std::exp(-std::chrono::duration<double>(now - known->second.last).count() / kHelloRateSeconds);
      rate.emplace(peer, score);
      return score;
    };
    // Sessions past their first moments go first, the least recently used of the address holding
    // the most; a young one only to a quieter address, and among young ones the address saying
    // hello most often gives one up: a fast flood's sessions are all younger than a newcomer's, a
    // slow one's older.
    const double own_rate = rate_of(session.peer) + 1;
    // At the rate its address says hello, its places would each last kHalfOpenGrace anyway.
    const double grace = std::chrono::duration<double>(kHalfOpenGrace).count();
    const bool own_places_last = static_cast<double>(own) * kHelloRateSeconds >= grace * own_rate;
    const auto young = [&](const LinkSession& candidate) {
      return now - candidate.last_use < kHalfOpenGrace;
    };
    const auto rank = [&](const LinkSession& candidate) {
      const bool is_young = young(candidate);
      return std::tuple(!is_young, unconfirmed[candidate.peer], is_young ? rate_of(candidate.peer) : 0.0,
                        std::chrono::steady_clock::time_point::max() - candidate.last_use, ~candidate.order);
    };
    const bool again = retrying(session.peer, now);
    // An address holding a paired device that says hello hardly more often than its devices on
    // their way hold places: those places are kept from other addresses while young.
    const auto settled = [&](const std::string& peer) {
      const auto places = unconfirmed.find(peer);
      return paired_from.contains(peer) &&
             rate_of(peer) <= static_cast<double>(places == unconfirmed.end() ? 0 : places->second) + 1;
    };
    // A young place of another address goes to one saying hello less often, or about as often (to
    // within one hello) when this one tries again and that one did not.
    const auto quieter = [&](const std::string& other) {
      if (settled(other)) return false;
      const double other_rate = rate_of(other);
      return other_rate > own_rate || (again && other_rate + 1 > own_rate && !retrying(other, now));
    };
    auto victim = sessions_.end();
    // An address that holds a paired session, or tries again, takes first the place of another
    // address holding none that says hello about as often as it does beyond its devices on their
    // way (to within one hello), before any place of its own: a second device does not push out
    // the first, and a flood from that address gains nothing by it.
    if (again || paired_from.contains(session.peer)) {
      const double own_beyond = own_rate - static_cast<double>(own);
      for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        const LinkSession& other = it->second;
        if (other.confirmed || other.peer == session.peer || paired_from.contains(other.peer) ||
            retrying(other.peer, now) || rate_of(other.peer) + 1 <= own_beyond)
          continue;
        if (victim == sessions_.end() || rank(other) > rank(victim->second)) victim = it;
      }
    }
    const bool taken_from_louder = victim != sessions_.end();
    bool any_half_open = taken_from_louder;
    for (auto it = sessions_.begin(); !taken_from_louder && it != sessions_.end(); ++it) {
      if (it->second.confirmed || (own_only && it->second.peer != session.peer)) continue;
      any_half_open = true;
      if (young(it->second) &&
          (it->second.peer == session.peer ? !own_places_last : !quieter(it->second.peer)))
        continue;
      if (victim == sessions_.end() || rank(it->second) > rank(victim->second)) victim = it;
    }
    if (victim == sessions_.end() && any_half_open) {
      note_refused(session.peer, now);
      return Insert::AllYoung;
    }
    if (victim == sessions_.end()) return Insert::AllPaired;
    sessions_.erase(victim);
  }
  note_hello(session.peer, now);
  session.last_use = now;
  session.order = inserted_++;
  sessions_.insert_or_assign(std::move(sid), std::move(session));
  return Insert::Added;
}

void SessionTable::confirm(LinkSession& session, std::chrono::steady_clock::time_point now) {
  if (session.confirmed) return;
  session.confirmed = true;
  note_hello(session.peer, now, -1);
}

LinkSession* SessionTable::find(const std::string& sid) {
  const auto it = sessions_.find(sid);
  return it == sessions_.end() ? nullptr : &it->second;
}

bool SessionTable::holds_paired(const std::string& peer) const {
  return std::any_of(sessions_.begin(), sessions_.end(),
                     [&](const auto& entry) { return entry.second.confirmed && entry.second.peer == peer; });
}

}  // namespace tovik_sf_lib::link
