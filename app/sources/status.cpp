/*
 * Turns the settings, the recording flag and the clock into one capture status, and passes that
 * status on. status() does the deciding and touches nothing shared; current() feeds it the app's
 * live values. tell() takes the result of current(), lets Live compare it with the last one told,
 * and then refreshes the tray and sends the event to the windows. ask() changes the pause in the
 * settings and answers with the status that follows, while start() tells once and sets up the
 * repeated check.
 */
#include "app/sources/status.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <unicode/ucal.h>

#include "app/app.hpp"
#include "app/files/watched.hpp"
#include "app/files/watcher.hpp"
#include "app/sources/live.hpp"
#include "app/sources/state.hpp"
#include "common/posix.hpp"

namespace hallmere::sources {

namespace {

using namespace std::chrono_literals;
using common::time::Time;

constexpr std::string_view kHolding = "Paused until you sign in. AI tool sessions from this time won’t be saved.";
constexpr std::string_view kOff = "Quillon is off";
constexpr std::string_view kRecording = "Quillon is recording";
constexpr std::string_view kOn = "Quillon is on";
constexpr std::string_view kSignedOut = "Quillon is paused until you sign in";
constexpr std::string_view kWaiting = "Quillon is paused until you choose what to keep";
// Goes through fmt::runtime, so the compiler does not match the placeholder with its argument: one
// added here without an argument at the call throws when the sentence is made.
constexpr std::string_view kPausedUntil = "Quillon is paused until {}";
constexpr std::string_view kPausedOpen = "Quillon is paused until you resume";

constexpr std::string_view kTrayFailed = "Quillon could not update the tray: {}";
constexpr std::string_view kStatusThreadFailed = "Quillon could not start checking its capture status: {}";
constexpr std::string_view kStatusEvent = "desktop-status";
constexpr std::string_view kPauseEvent = "capture-pause";

// The status thread's beat: the status depends on the time (a timed pause ends by itself), and
// the file watcher can miss changes that a recheck finds.
constexpr auto kStatusEvery = 15s;

// Month names do not follow the desktop's language: the sentence around them is English.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The longest zone name taken: IANA names are far shorter.
constexpr std::size_t kZoneNameLimit = 64;

// A moment as a wall clock shows it.
struct Civil {
  // Counted from 1900 when localtime_r filled the value and in full when ICU did; day_of_year
  // likewise starts at 0 or at 1. Two values can be compared only when both were made the same
  // way.
  int year = 0;
  int day_of_year = 0;
  int month = 0;  // 0 for January
  int day = 0;
  int hour = 0;
  int minute = 0;
};

Civil on_this_computer(Time t) {
  // Rounds down to whole seconds first, so a time before 1970 does not move forward to the next
  // second.
  std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  std::tm out{};
  localtime_r(&seconds, &out);
  return {out.tm_year, out.tm_yday, out.tm_mon, out.tm_mday, out.tm_hour, out.tm_min};
}

// In a named zone, through ICU's time-zone data; none for a name that is no zone (ICU would
// quietly take such a name for UTC).
std::optional<Civil> in_zone(Time t, std::string_view zone) {
  // An empty or overlong name is no error: civil() then falls back to this computer's zone.
  if (zone.empty() || zone.size() > kZoneNameLimit) return std::nullopt;
  std::u16string name;
  for (char c : zone) {
    // Widening a byte to one UTF-16 unit is right for ASCII alone, so any other byte rules the
    // name out.
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    name.push_back(static_cast<char16_t>(c));
  }
  UErrorCode status = U_ZERO_ERROR;
  std::array<UChar, kZoneNameLimit + 1> canonical{};
  UBool system = false;
  ucal_getCanonicalTimeZoneID(name.data(), static_cast<std::int32_t>(name.size()), canonical.data(),
                              static_cast<std::int32_t>(canonical.size()), &system, &status);
  // The canonical name itself is not used; the call is made for its verdict. A custom offset such
  // as "GMT+3" succeeds but is not a system zone, so it is turned down here.
  if (U_FAILURE(status) || !system) return std::nullopt;
  UCalendar* calendar = ucal_open(name.data(), static_cast<std::int32_t>(name.size()), "en_US_POSIX", UCAL_GREGORIAN, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // ICU calls do nothing once the status holds a failure, so one check after the last read covers
  // them all. It stands after ucal_close so that a failure does not leak the calendar.
  ucal_setMillis(calendar, static_cast<UDate>(common::time::to_millis(t)), &status);
  Civil out{ucal_get(calendar, UCAL_YEAR, &status),        ucal_get(calendar, UCAL_DAY_OF_YEAR, &status),
            ucal_get(calendar, UCAL_MONTH, &status),       ucal_get(calendar, UCAL_DATE, &status),
            ucal_get(calendar, UCAL_HOUR_OF_DAY, &status), ucal_get(calendar, UCAL_MINUTE, &status)};
  ucal_close(calendar);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

Civil civil(Time t, std::string_view zone) {
  if (auto named = in_zone(t, zone)) return *named;
  return on_this_computer(t);
}

// A tool counts as held when the last entry of its list has no end yet; earlier entries are not
// looked at.
bool tool_held(const settings::DesktopSettings& settings) {
  return std::any_of(kToolKeys.begin(), kToolKeys.end(), [&](std::string_view key) {
    auto list = settings.held.find(std::string(key));
    return list != settings.held.end() && !list->second.empty() && !list->second.back().to;
  });
}

// The order matters: holding implies signed_out, so it must be tested first or its longer sentence
// would never show. A timed pause gets the open-ended sentence here, which status() then replaces.
std::string sentence_of(const Status& status) {
  if (status.holding) return std::string(kHolding);
  switch (status.state) {
    case Overall::off: return std::string(kOff);
    case Overall::recording: return std::string(kRecording);
    case Overall::on: return std::string(kOn);
    case Overall::paused: break;
  }
  if (status.signed_out) return std::string(kSignedOut);
  if (status.waiting) return std::string(kWaiting);
  return std::string(kPausedOpen);
}

using common::posix::say;

}  // namespace

// Compares calendar dates, not hours: asked at 23:55 on 4 March, an end ten minutes later reads "5
// Mar, 00:05". The year is compared too, since day numbers repeat every year.
std::string until_text(Time end, Time now, std::string_view zone) {
  Civil at = civil(end, zone);
  Civil today = civil(now, zone);
  if (at.year == today.year && at.day_of_year == today.day_of_year) return fmt::format("{:02}:{:02}", at.hour, at.minute);
  return fmt::format("{} {}, {:02}:{:02}", at.day, kMonths[static_cast<std::size_t>(at.month)], at.hour, at.minute);
}

Status status(const settings::DesktopSettings& settings, bool recording, Time now) {
  Status out;
  // Points into the settings' own records, which stay in place for the length of the call.
  std::vector<const Source*> listed;
  bool any_on = false;
  for (const auto& [key, record] : settings.sources) {
    auto state = now_state(settings, key, now);
    out.sources.emplace(key, state);
    any_on = any_on || state == SourceState::on;
    // Goes by the stored state, not by the state at this moment, so a source that is merely paused
    // still counts and the result is paused rather than off.
    if (record.state != SourceState::off) listed.push_back(&record);
  }

  // A running recording wins over everything else, even when every source is off.
  if (recording) out.state = Overall::recording;
  else if (listed.empty()) out.state = Overall::off;
  else if (any_on) out.state = Overall::on;
  else out.state = Overall::paused;

  if (out.state == Overall::paused) {
    // The first source to come back ends the overall pause, so ends at 10:15 and 11:00 give 10:15.
    // One source without a known end leaves paused_until empty, and the sentence stays open-ended.
    std::optional<Time> earliest;
    bool every_end_known = true;
    for (const Source* record : listed) {
      auto end = resumes_at(settings, *record);
      if (!end) every_end_known = false;
      else if (!earliest || *end < *earliest) earliest = end;
    }
    if (every_end_known) out.paused_until = earliest;
    out.signed_out = !settings.signed_in_account;
    out.waiting = settings.signed_in_account &&
                  std::all_of(listed.begin(), listed.end(), [](const Source* record) { return record->to_review; });
    out.holding = !settings.signed_in_account && settings.no_one_signed_in && tool_held(settings);
  }

  out.sentence = sentence_of(out);
  // A time is named only when time alone ends the pause; signing in or choosing what to keep has
  // no hour.
  if (out.state == Overall::paused && !out.holding && !out.signed_out && !out.waiting && out.paused_until)
    out.sentence = fmt::format(fmt::runtime(kPausedUntil), until_text(*out.paused_until, now, settings.time_zone.value_or("")));
  return out;
}

Status current(App& app, Time now) {
  bool saving_now = saving(app);
  auto settings = settings::current(app);
  auto out = status(settings, recording(app), now);
  out.saving = saving_now;
  return out;
}

void tell(App& app, bool forced, Time now) {
  Status told = current(app, now);
  // Without a registered Live there is nothing to compare with, so the status is sent in any case.
  if (auto* live = app.states().find<Live>(); live && !live->note_told(told, forced)) return;
  // The listener is looked up when the posted task runs, not now, and having none is no failure.
  // The windows' event below does not wait for the tray.
  app.post([&app] {
    auto& refresh = app.tray_listener().refresh;
    if (!refresh) return;
    if (auto refreshed = refresh(); !refreshed) say(fmt::format(fmt::runtime(kTrayFailed), refreshed.error()));
  });
  app.emit_all(kStatusEvent, json::encode(told));
}

std::expected<Status, std::string> ask(App& app, const Ask& request) {
  auto now = common::time::now();
  // Checked before the event goes out, as are the minutes, so that windows do not hear an ask
  // already known to be refused.
  if (!settings::current(app).signed_in_account) return std::unexpected(std::string(kStillChecking));
  std::optional<Time> until;
  if (request.kind == Ask::Kind::pause) {
    auto end = pause_end(request.minutes, now);
    if (!end) return std::unexpected(end.error());
    until = *end;
  }

  app.emit_all(kPauseEvent, json::encode(request));

  // Carries a refusal out of the update's callback, which returns nothing itself.
  std::optional<std::string> refused;
  auto updated = settings::update(app, [&](settings::DesktopSettings& s) {
    if (request.kind == Ask::Kind::resume) {
      if (auto resumed = resume(s, std::nullopt); !resumed) refused = resumed.error();
    } else if (!s.signed_in_account) {
      // Looks again at the settings being changed, because the account may have gone since the
      // first check.
      refused = std::string(kStillChecking);
    } else {
      // The two fields are set together: an end at 10:15 clears paused_open, and no end sets it.
      s.paused_until = until;
      s.paused_open = !until;
    }
  });
  if (!updated) return std::unexpected(updated.error());
  if (refused) return std::unexpected(*refused);
  return current(app);
}

std::expected<void, std::string> start(App& app) {
  tell(app, true);
  auto started = app.state<Live>().every(kStatusEvery, kStatusEvery, [&app] {
    // Rechecks first, so that what it changes by then is part of this beat's status instead of
    // waiting for the next.
    files::recheck(app);
    tell(app, false);
    return true;
  });
  if (!started) return std::unexpected(fmt::format(fmt::runtime(kStatusThreadFailed), started.error()));
  return {};
}

}  // namespace hallmere::sources
