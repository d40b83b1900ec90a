// The capture status and the tray's texts: whether this computer is capturing (on, paused,
// off or recording), why, and one sentence for people. The status is worked out afresh on
// every question, sent to every window ("desktop-status") and to the tray whenever it changes,
// and checked again every 15 s, since a timed pause ends without any change to the settings.
#pragma once

#include <expected>
#include <string>

#include "app/settings.hpp"
#include "app/sources/records.hpp"
#include "common/time.hpp"

namespace hallmere {
class App;
}

namespace hallmere::sources {

// The status at `now`, with `saving` false. Pure; the sentence's time is in the signed-in
// session's zone, which the windows show their times in, else in this computer's.
Status status(const settings::DesktopSettings& settings, bool recording, common::time::Time now);
// When a pause ends, as the sentence shows it: "10:15" on the same date as `now`, else
// "5 Mar, 14:30" (English month names whatever the desktop's language); in `zone` (an IANA
// name such as "Europe/Berlin") when it is one, else in this computer's zone.
std::string until_text(common::time::Time end, common::time::Time now, std::string_view zone);

// The status now (or at `now`). Any thread.
Status current(App& app, common::time::Time now = common::time::now());
// Works the status out again, as at `now`, and, when forced or when it changed since it was last
// told, refreshes the tray and sends "desktop-status" to every window. Any thread.
void tell(App& app, bool forced, common::time::Time now = common::time::now());
// Pauses or resumes everything, from the tray or the page: every window hears the ask first
// ("capture-pause"), then the settings change. Refused before anyone is signed in and for
// minutes other than 15 or 60. Any thread.
std::expected<Status, std::string> ask(App& app, const Ask& request);
// Start-up: tells the status, then starts the thread that every 15 s rechecks the watched files
// and tells the status again. Main thread.
std::expected<void, std::string> start(App& app);

}  // namespace hallmere::sources
