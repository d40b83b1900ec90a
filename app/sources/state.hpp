// Sources state: one record per capture source (a watched folder, a notes vault, or the
// sessions of one AI coding tool) and a list of holds per AI tool source, all kept in the
// desktop settings. These are the rules the rest of the program asks (what is a source's state
// now, was a moment held) and the changes that turn sources on and off, pause and resume them,
// and follow sign-in, sign-out and review.
//
// Every function here is pure over a settings record; the changes are applied inside one
// settings update (settings::update or update_first), which saves and announces them.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings.hpp"
#include "app/sources/records.hpp"
#include "common/ai_tool.hpp"
#include "common/time.hpp"

namespace hallmere::files {
enum class WatchKind;
}

namespace hallmere::sources {

using common::time::Time;
using settings::DesktopSettings;

// The AI tool sources: every tool of common/ai_tool.hpp, by its word.
inline constexpr auto kToolKeys = common::ai_tool::words();

// How a sign-out came about, as the page reports it.
enum class SignedOutHow { pressed, ended, unconfirmed };
constexpr auto enum_words(SignedOutHow) {
  return std::array{std::pair{SignedOutHow::pressed, std::string_view{"pressed"}},
                    std::pair{SignedOutHow::ended, std::string_view{"ended"}},
                    std::pair{SignedOutHow::unconfirmed, std::string_view{"unconfirmed"}}};
}

inline constexpr std::string_view kStillChecking = "Quillon is still checking your account. Try again in a moment.";
inline constexpr std::string_view kPauseMinutes = "Pause for 15 minutes, an hour, or until you resume.";

// The source key of a watched root: "folder:" or "vault:" and the path for a watched place, the
// kind's own word for the AI tools' folders and the session-marks folder ("ended", which never
// has a record).
std::string key(std::string_view path, files::WatchKind kind);
bool is_tool_key(std::string_view key);
// Exactly 16 characters, each a digit or a lower-case letter a to f.
bool is_account_tag(std::string_view text);

// ---- rules ---------------------------------------------------------------------------------

// The state that counts at `now`: off without a record or when off; paused while it waits for
// review, while no one is signed in, during a pause of everything or during its own pause.
SourceState now_state(const DesktopSettings& settings, std::string_view key, Time now);
// When a paused source resumes by itself: none when that is not known. Time::min() when
// neither it nor everything has a pause end (asked only of sources paused now).
std::optional<Time> resumes_at(const DesktopSettings& settings, const Source& record);
// Whether some hold of the source touches the span between two moments (milliseconds since
// 1970, either order, both ends included).
bool held_during(const DesktopSettings& settings, std::string_view key, std::uint64_t a, std::uint64_t b);

// ---- changes -------------------------------------------------------------------------------

// Opens or closes the hold of an AI tool source after a change that can alter whether it must
// be held (it is on or paused while no one is signed in or while it waits for review, or it is
// set aside for an account not signed in); with `raise_floor`, a hold that opens moves the
// source's floor up to now.
void follow_hold(DesktopSettings& settings, std::string_view key, Time now, bool raise_floor);
// Turns a source on (a fresh agreement when it was off, waiting for review or never agreed
// to; else it resumes and keeps its agreement) or off (its record emptied, its key kept).
void turn(DesktopSettings& settings, std::string_view key, bool on, Time now);
// Starts an agreed read of the last 30 days of an AI tool's sessions, when every account seen
// on this computer is the one signed in. False (and no read) otherwise.
bool agree_history(DesktopSettings& settings, std::string_view key, Time now);
// The end of a pause of 15 or 60 minutes, or none (until resumed); other minutes are refused.
std::expected<std::optional<Time>, std::string> pause_end(std::optional<std::uint32_t> minutes, Time now);
// Pauses one source (with a key) or everything; refused before anyone is signed in, for other
// minutes, and for a source that is off.
std::expected<void, std::string> pause(DesktopSettings& settings, const std::optional<std::string>& key,
                                       std::optional<std::uint32_t> minutes, Time now);
// Resumes one source, or everything (and every source paused on its own).
std::expected<void, std::string> resume(DesktopSettings& settings, const std::optional<std::string>& key);
// Mirrors the pause kept by the service; works while no one is signed in.
void pause_from_server(DesktopSettings& settings, std::optional<Time> until, bool open);
// Someone signed in: the sources set aside for this account come back where their places are
// still off, sources agreed under another account (or none) wait for review, and the AI tool
// sources agreed under this one stop being held. True when a source came back.
bool sign_in(DesktopSettings& settings, const std::string& account, Time now);
// No one is signed in any more: every AI tool source that is not off is held from now; when the
// sign-out `ended`, their floors move to now and their history reads end.
void no_one(DesktopSettings& settings, Time now, bool ended);
// A sign-out pressed but never confirmed: it counts as having ended when it was pressed.
void unconfirmed_press(DesktopSettings& settings);
// Every source waiting for review is turned on when `keep` names it, else off; one turned off
// that an account agreed to is set aside for that account, and held while it is.
void review(DesktopSettings& settings, const std::vector<std::string>& keep, Time now);

}  // namespace hallmere::sources
