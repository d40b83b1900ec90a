/*
 * Works out from one settings record whether a capture source is off, on or paused, and applies
 * the changes that move it between those states. The queries take the moment as an argument, so a
 * timed pause runs out without anything being written. Turning a source, signing in, signing out
 * and reviewing all reach follow_hold, which reads the account, the source's state and its review
 * flag to open or close a hold, so those must be set before it runs. Pausing and resuming leave
 * the holds alone. A later settlement of an unconfirmed sign-out relies on the start of the hold
 * still open.
 */
#include "app/sources/state.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "app/files/watched.hpp"

namespace hallmere::sources {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kSourceOff = "That source is off.";
constexpr std::size_t kTagLength = 16;
// How far back an agreed read of past sessions goes.
constexpr auto kHistory = std::chrono::seconds(2'592'000);

// Null when the key has no record; looking one up does not create it.
const Source* record_of(const DesktopSettings& settings, std::string_view key) {
  auto found = settings.sources.find(std::string(key));
  return found == settings.sources.end() ? nullptr : &found->second;
}

Source* record_of(DesktopSettings& settings, std::string_view key) {
  auto found = settings.sources.find(std::string(key));
  return found == settings.sources.end() ? nullptr : &found->second;
}

// Sources count as paused, with no known end, while they wait for review, while no one is
// signed in and while everything is paused until resumed.
bool held_back(const DesktopSettings& settings, const Source& record) {
  return record.to_review || !settings.signed_in_account || settings.paused_open;
}

// Taking the later of the two keeps the floor from moving back: a floor of 10:00 stays at 10:00
// when raised to 9:00.
void raise_floor_to(Source& record, Time moment) { record.floor = record.floor ? std::max(*record.floor, moment) : moment; }

// Milliseconds since 1970 of a hold's time, the part below a millisecond dropped.
std::int64_t millis_of(Time t) { return std::chrono::floor<std::chrono::milliseconds>(t).time_since_epoch().count(); }

// A value above the signed maximum would turn negative in the cast and compare as long before
// 1970, so it is cut to that maximum first.
std::int64_t capped(std::uint64_t ms) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(ms, std::numeric_limits<std::int64_t>::max()));
}

}  // namespace

std::string key(std::string_view path, files::WatchKind kind) {
  switch (kind) {
    case files::WatchKind::folder: return "folder:" + std::string(path);
    case files::WatchKind::obsidian: return "vault:" + std::string(path);
    default: return std::string(json::word(kind));
  }
}

bool is_tool_key(std::string_view key) { return std::find(kToolKeys.begin(), kToolKeys.end(), key) != kToolKeys.end(); }

bool is_account_tag(std::string_view text) {
  return text.size() == kTagLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// ---- rules ---------------------------------------------------------------------------------

SourceState now_state(const DesktopSettings& settings, std::string_view key, Time now) {
  const Source* record = record_of(settings, key);
  if (!record || record->state == SourceState::off) return SourceState::off;
  // Asked before either pause end, so that a timed pause running out cannot turn on a source that
  // waits for review or has no account signed in.
  if (held_back(settings, *record)) return SourceState::paused;
  if (settings.paused_until && *settings.paused_until > now) return SourceState::paused;
  if (record->state == SourceState::on) return SourceState::on;
  // The end itself no longer counts as paused: with an end of 10:00, the source is on at exactly
  // 10:00, although its record still says paused.
  return !record->paused_until || *record->paused_until > now ? SourceState::paused : SourceState::on;
}

std::optional<Time> resumes_at(const DesktopSettings& settings, const Source& record) {
  if (held_back(settings, record)) return std::nullopt;
  // The earliest time stands for "no pause of its own", so the later of the two ends wins below:
  // an own end of 10:00 and a general one of 10:30 give 10:30.
  Time own = Time::min();
  if (record.state == SourceState::paused) {
    if (!record.paused_until) return std::nullopt;
    own = *record.paused_until;
  }
  return std::max(own, settings.paused_until.value_or(Time::min()));
}

bool held_during(const DesktopSettings& settings, std::string_view key, std::uint64_t a, std::uint64_t b) {
  auto found = settings.held.find(std::string(key));
  if (found == settings.held.end()) return false;
  std::int64_t lo = capped(std::min(a, b));
  std::int64_t hi = capped(std::max(a, b));
  return std::any_of(found->second.begin(), found->second.end(), [&](const Hold& hold) {
    // Both sides are compared in whole milliseconds. A hold that starts at 1000.7 ms counts from
    // 1000, so a span ending at 1000 touches it. An open hold reaches every later span.
    return millis_of(hold.from) <= hi && (!hold.to || millis_of(*hold.to) >= lo);
  });
}

// ---- changes -------------------------------------------------------------------------------

void follow_hold(DesktopSettings& settings, std::string_view key, Time now, bool raise_floor) {
  if (!is_tool_key(key)) return;
  Source* record = record_of(settings, key);
  bool should_hold = false;
  if (record && record->state != SourceState::off) {
    should_hold = !settings.signed_in_account || record->to_review;
  } else if (auto aside = settings.set_aside.find(std::string(key)); aside != settings.set_aside.end()) {
    // A source set aside for the account that agreed to it stays held until that account is
    // back: nothing of the sessions of whoever uses the tool meanwhile may go out under its
    // agreement.
    record = &aside->second;
    // With no one signed in the two also differ when the source names an account, so the hold
    // stays open then too. The record now points at the set-aside copy, so a raised floor lands
    // there.
    should_hold = record->account != settings.signed_in_account;
  }

  auto list = settings.held.find(std::string(key));
  // A new hold is added only when the last one is closed, so looking at the last entry is enough.
  bool open = list != settings.held.end() && !list->second.empty() && !list->second.back().to;
  if (open) {
    if (!should_hold) list->second.back().to = now;
    // A hold that was already open keeps its start, and the floor is not raised a second time.
    return;
  }
  if (!should_hold) return;
  settings.held[std::string(key)].push_back(Hold{.from = now, .to = std::nullopt});
  if (raise_floor && record) raise_floor_to(*record, now);
}

void turn(DesktopSettings& settings, std::string_view key, bool on, Time now) {
  if (on) {
    // Whoever agrees now takes the source over; the account it was set aside for is asked first.
    settings.set_aside.erase(std::string(key));
    Source& record = settings.sources[std::string(key)];
    // Must be tested before the lines below overwrite the state and the review flag. A source that
    // is merely paused passes through with its agreement time and history read intact.
    if (record.state == SourceState::off || record.to_review || !record.agreed_at) {
      record.agreed_at = now;
      record.history_from.reset();
      record.history_ended.reset();
    }
    record.account = settings.signed_in_account;
    record.paused_until.reset();
    record.to_review = false;
    record.state = SourceState::on;
  } else if (Source* record = record_of(settings, key)) {
    *record = Source{};
  }
  // Runs after the record is final. For a source just turned off, it then looks at the set-aside
  // copy, if there is one.
  follow_hold(settings, key, now, true);
}

bool agree_history(DesktopSettings& settings, std::string_view key, Time now) {
  Source* record = record_of(settings, key);
  if (!record || record->state == SourceState::off) return false;
  // Cleared even when the new read is refused below.
  record->history_ended.reset();
  const auto& account = settings.signed_in_account;
  const auto& seen = settings.accounts_seen;
  // Without a list of seen accounts the answer is no, since other accounts cannot be ruled out.
  bool only_this_account = account && seen && std::all_of(seen->begin(), seen->end(), [&](const std::string& tag) {
                             return tag == *account;
                           });
  if (is_tool_key(key) && only_this_account) {
    record->history_from = now - kHistory;
    return true;
  }
  record->history_from.reset();
  return false;
}

std::expected<std::optional<Time>, std::string> pause_end(std::optional<std::uint32_t> minutes, Time now) {
  if (!minutes) return std::optional<Time>{};
  // The outer result carries the refusal, the inner optional the end: no minutes is a valid answer
  // that means "until resumed".
  if (*minutes != 15 && *minutes != 60) return std::unexpected(std::string(kPauseMinutes));
  return std::optional<Time>(now + std::chrono::minutes(*minutes));
}

std::expected<void, std::string> pause(DesktopSettings& settings, const std::optional<std::string>& key,
                                       std::optional<std::uint32_t> minutes, Time now) {
  if (!settings.signed_in_account) return std::unexpected(std::string(kStillChecking));
  auto until = pause_end(minutes, now);
  if (!until) return std::unexpected(until.error());
  if (key) {
    Source* record = record_of(settings, *key);
    if (!record || record->state == SourceState::off) return std::unexpected(std::string(kSourceOff));
    record->state = SourceState::paused;
    record->paused_until = *until;
  } else {
    settings.paused_until = *until;
    // Exactly one of the two is set after a pause of everything: 15 minutes gives an end and no
    // open pause, no minutes gives an open pause and no end.
    settings.paused_open = !until->has_value();
  }
  return {};
}

std::expected<void, std::string> resume(DesktopSettings& settings, const std::optional<std::string>& key) {
  if (!settings.signed_in_account) return std::unexpected(std::string(kStillChecking));
  auto resume_one = [](Source& record) {
    // Sources that are off stay off when everything is resumed.
    if (record.state != SourceState::paused) return;
    record.state = SourceState::on;
    record.paused_until.reset();
  };
  if (key) {
    if (Source* record = record_of(settings, *key)) resume_one(*record);
    return {};
  }
  settings.paused_until.reset();
  settings.paused_open = false;
  for (auto& [_, record] : settings.sources) resume_one(record);
  return {};
}

void pause_from_server(DesktopSettings& settings, std::optional<Time> until, bool open) {
  settings.paused_until = until;
  settings.paused_open = open;
}

bool sign_in(DesktopSettings& settings, const std::string& account, Time now) {
  settings.signed_in_account = account;
  auto& seen = settings.accounts_seen;
  // A missing list is left missing, not started here, so agree_history goes on refusing on this
  // computer.
  if (seen && std::find(seen->begin(), seen->end(), account) == seen->end()) seen->push_back(account);
  settings.no_one_signed_in = false;
  bool back = false;
  for (auto aside = settings.set_aside.begin(); aside != settings.set_aside.end();) {
    if (aside->second.account != account) {
      ++aside;
      continue;
    }
    // Its place is still off (not removed, nor turned on by someone else meanwhile): it carries on.
    Source* record = record_of(settings, aside->first);
    if (record && record->state == SourceState::off) {
      *record = aside->second;
      back = true;
    }
    // The copy goes even when its place was taken or removed. Erasing hands back the next entry,
    // so the loop does not advance by itself here.
    aside = settings.set_aside.erase(aside);
  }
  for (auto& [_, record] : settings.sources) {
    // Comes after the set-aside sources are back. Those carry this account and so do not wait, and
    // a source that waited under another account is released when its own returns.
    if (record.state != SourceState::off) record.to_review = !record.account || *record.account != account;
  }
  for (auto key : kToolKeys) follow_hold(settings, key, now, true);
  return back;
}

void no_one(DesktopSettings& settings, Time now, bool ended) {
  settings.signed_in_account.reset();
  settings.time_zone.reset();
  settings.no_one_signed_in = true;
  for (auto key : kToolKeys) follow_hold(settings, key, now, ended);
  // Until the sign-out is known to have ended, floors and history reads stay as they are;
  // unconfirmed_press can settle them later from the hold's start.
  if (!ended) return;
  for (auto key : kToolKeys) {
    Source* record = record_of(settings, key);
    if (!record || !record->history_from) continue;
    record->history_from.reset();
    record->history_ended = now;
  }
}

void unconfirmed_press(DesktopSettings& settings) {
  for (auto key : kToolKeys) {
    auto list = settings.held.find(std::string(key));
    Source* record = record_of(settings, key);
    if (list == settings.held.end() || list->second.empty() || list->second.back().to || !record) continue;
    // The open hold began at the press: pressed at 9:00 and settled at 11:00, the floor and the
    // end of the history read are both 9:00. The hold itself stays open.
    Time pressed = list->second.back().from;
    raise_floor_to(*record, pressed);
    if (record->history_from) {
      record->history_from.reset();
      record->history_ended = pressed;
    }
  }
}

void review(DesktopSettings& settings, const std::vector<std::string>& keep, Time now) {
  // The keys are copied first because turn clears the flag that selects them and changes the
  // records.
  std::vector<std::string> waiting;
  for (const auto& [key, record] : settings.sources)
    if (record.to_review) waiting.push_back(key);
  for (const auto& key : waiting) {
    bool kept = std::find(keep.begin(), keep.end(), key) != keep.end();
    Source& record = settings.sources[key];
    // Not keeping it is this account's answer: the account that agreed to it finds it as it left
    // it. A source agreed to under no known account has no one to carry on for.
    if (!kept && record.account) {
      // Copied and stored before turn, which empties the record and then follows the hold. Finding
      // the copy there, follow_hold leaves the hold of a tool source open without a gap.
      Source aside = record;
      aside.to_review = false;
      settings.set_aside[key] = aside;
    }
    turn(settings, key, kept, now);
  }
}

}  // namespace hallmere::sources
