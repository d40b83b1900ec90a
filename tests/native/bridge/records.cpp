// Prints one sample of every record the program sends to its pages (replies, events and
// channel values), as the page reads them, so the page's schemas are checked against what this
// side really writes: {"<record>": [sample, ...], ...}. Each record gets a sample with every
// optional member filled and, where it has optional members, one with them empty.
//
//   bridge_records [output file]      (standard output when no file is named)
#include <string>

#include "app/audio/events.hpp"
#include "app/audio/recorder.hpp"
#include "app/dropped/held.hpp"
#include "app/files/rules.hpp"
#include "app/files/sessions.hpp"
#include "app/files/watched.hpp"
#include "app/files/watcher.hpp"
#include "app/hooks/marks.hpp"
#include "app/hooks/saving.hpp"
#include "app/open_meeting.hpp"
#include "app/reader/error.hpp"
#include "app/reader/reader.hpp"
#include "app/pip/geometry.hpp"
#include "app/settings.hpp"
#include "app/sources/live.hpp"
#include "app/sources/records.hpp"
#include "app/session_project.hpp"
#include "app/setup/apply.hpp"
#include "app/setup/find.hpp"
#include "app/setup/left_out.hpp"
#include "app/setup/plan.hpp"
#include "app/setup/undo.hpp"
#include "app/spool.hpp"
#include "app/updates/updates.hpp"
#include "app/window_text/offer.hpp"
#include "common/json.hpp"
#include "common/time.hpp"
#include "tests/native/bridge/output.hpp"

namespace {

using namespace hallmere;
namespace json = ::common::json;

// The parse result is dereferenced with no check, so each text given here must be a well-formed
// RFC 3339 time, such as 2026-03-01T09:00:00Z.
common::time::Time at(const char* text) { return *common::time::parse_rfc3339(text); }

// Encodes each argument with json::encode and appends it in the order given. The arguments may be
// of different types, so nothing stops a sample of another record from slipping into the same
// list.
template <class... T>
json::Value samples(const T&... each) {
  json::Value out = json::Value::array();
  (out.push_back(json::encode(each)), ...);
  return out;
}

// The filled ToolStatus. The path under skill_hashes is the same string as the one in skills, so
// change both together.
setup::ToolStatus tool_status() {
  // Designated initializers must follow the order in which the struct declares its members, so a
  // member moved there has to move here too.
  setup::ToolRecord record{.account = "0123456789abcdef",
                           .cortel_id = "cortel-7",
                           .helper = "/home/a/.local/share/com.quillonhq.desktop/helper/1.4.0/quillon-helper",
                           .server = setup::ServerHow::command,
                           .hooks = true,
                           .skills = {"/home/a/.claude/skills/quillon-projects"},
                           .skill_hashes = {{"/home/a/.claude/skills/quillon-projects", std::string(64, 'a')}},
                           .made_folders = {"/home/a/.claude/skills"}};
  // The two flags at the end are filled by position. The codex sample in all() gives them the
  // other way round, so each is written once as true and once as false.
  return {"claude_code", "Claude Code", record, true, false};
}

// Two tools share the load: claude fills the details and has no problem, while codex leaves out
// its folder, version and session count and carries a problem instead.
setup::Found found() {
  setup::FoundTool claude{.tool = "claude_code",
                          .name = "Claude Code",
                          .found = true,
                          .folder = "/home/a/.claude",
                          .command = "/home/a/.local/bin/claude",
                          .version = "2.1.0",
                          .verified = true,
                          .sessions = 12,
                          .problem = std::nullopt};
  setup::FoundTool codex{.tool = "codex", .name = "Codex", .found = true, .command = "/usr/bin/codex",
                         .problem = "codex --version did not answer"};
  // The names under tools repeat the tool values of the two entries above, so the project refers
  // only to tools that this sample lists.
  setup::FoundProject project{.key = std::string(64, 'b'), .label = "app", .folder = "/home/a/app", .sessions = 3,
                              .last_at = at("2026-12-01T09:30:00Z"), .tools = {"claude_code", "codex"}};
  // An available result has no reason. The second Found sample in all() is the opposite case: not
  // available, a reason given, and both lists empty.
  return {.available = true, .reason = std::nullopt, .computer_name = "box", .tools = {claude, codex}, .projects = {project}};
}

// A plan whose entries differ in their optional members: the server entry has a command and a note
// but no problem, and the skills entry has a problem but neither of the others.
setup::ToolPlan tool_plan() {
  setup::PlanEntry server{.kind = "server", .how = "command", .file = "/home/a/.claude.json",
                          .command = "claude mcp add quillon", .adds = "{}", .file_exists = true,
                          .problem = std::nullopt, .note = "Claude Code asks once"};
  setup::PlanEntry skills{.kind = "skills", .how = "copy", .file = "/home/a/.claude/skills", .adds = "quillon-projects/SKILL.md",
                          .problem = "The folder is read-only"};
  // The plan's own problem stays empty although one of its entries has one. The codex sample in
  // all() fills it at this level.
  return {.tool = "claude_code", .name = "Claude Code", .verified = true, .already_connected = false,
          .by_hand = "Turn the server on in Cursor", .session_end = true, .entries = {server, skills},
          .problem = std::nullopt};
}

settings::DesktopSettings full_settings() {
  settings::DesktopSettings s;
  s.show_pip = true;
  s.talk_key = "Ctrl+Alt+Space";
  s.pip_place = pip::Place{"HDMI-1", {1920, 0}, 0.25, 0.75};
  // The eight members are filled by position and five of them are times, so two swapped times
  // would still compile. Giving each a different time makes a swap visible in the output.
  s.sources["codex"] = sources::Source{sources::SourceState::on,         at("2026-03-01T09:00:00Z"),
                                       at("2026-03-01T10:00:00Z"),       true,
                                       std::string("acct-1"),            at("2026-03-01T08:00:00Z"),
                                       at("2026-02-01T00:00:00Z"),       at("2026-03-02T00:00:00Z")};
  // A source left at its defaults, under a key made of "folder:" and a path, so the map shows both
  // this key form and a plain tool name.
  s.sources["folder:/home/a/Notes"] = sources::Source{};
  s.paused_until = at("2026-03-01T12:00:00Z");
  s.paused_open = true;
  s.sources_since = at("2026-01-01T00:00:00Z");
  // The list holds one entry with both times and one whose second time is empty, so both forms
  // appear under a single key.
  s.held["codex"] = {sources::Hold{at("2026-03-01T00:00:00Z"), at("2026-03-01T01:00:00Z")},
                     sources::Hold{at("2026-03-02T00:00:00Z"), std::nullopt}};
  // The same type as in sources, but here four of the optional members are empty, which the filled
  // codex entry above cannot show.
  s.set_aside["claude_code"] = sources::Source{sources::SourceState::on, at("2026-02-20T09:00:00Z"), std::nullopt, false,
                                               std::string("acct-2"),     std::nullopt,                  std::nullopt, std::nullopt};
  s.accounts_seen = std::vector<std::string>{"acct-1"};
  s.open_at_login = true;
  s.login_asked_at = at("2026-03-01T09:30:00Z");
  s.window_apps["org.gnome.TextEditor"] =
      window_text::WindowApp{"Text Editor", window_text::Choice::always, at("2026-03-01T09:45:00Z")};
  return s;
}

// Everything keeps its default except accounts_seen, which is emptied outright so that the sample
// lacks it whatever the default is.
settings::DesktopSettings empty_settings() {
  settings::DesktopSettings s;
  s.accounts_seen = std::nullopt;
  return s;
}

// Sets the flags together so that one sample shows them all as true. The sentence is written by
// hand and not worked out from paused_until, so the 12:00 in both must be kept in step.
sources::Status paused_status() {
  sources::Status s;
  s.state = sources::Overall::paused;
  s.paused_until = at("2026-03-01T12:00:00Z");
  s.waiting = true;
  s.signed_out = true;
  s.holding = true;
  s.sources = {{"codex", sources::SourceState::paused}, {"cursor", sources::SourceState::off}};
  s.sentence = "Capture is paused until 12:00.";
  s.saving = true;
  return s;
}

sources::Clock clock() {
  return sources::Clock{std::string("rec-1"), audio::Kind::meeting, "cortel-1", 1'700'000'000'000, 5'000, 1'700'000'060'000};
}

// These go through audio::to_json on the CaptureEvent, not through samples(). The list is kept by
// hand: a new kind of event is missing from the output until it is added here.
json::Value capture_messages() {
  json::Value out = json::Value::array();
  // Each item is wrapped in CaptureEvent because a braced list in a range-for needs one common
  // type. The chunk's numbers agree with the Chunk sample in all(): that one is 0 and runs from 0
  // to 10'000, this one is 3 and runs from 30'000 to 40'000.
  for (const audio::CaptureEvent& event :
       {audio::CaptureEvent{audio::Chunk{3, 30'000, 40'000, "audio/aac", "AAAA", true}},
        audio::CaptureEvent{audio::Frame{1'200, "AAAA"}}, audio::CaptureEvent{audio::Level{0.5F, 0.25F}},
        audio::CaptureEvent{audio::Failed{"The microphone went away."}},
        audio::CaptureEvent{audio::Warning{"Computer sound is not recorded."}}})
    out.push_back(audio::to_json(event));
  return out;
}

json::Value reader_statuses() {
  using reader::Agent;
  using reader::AgentReport;
  using reader::AgentState;
  // Each report shows a different state. The remaining state used here, refused_version, appears
  // in the status called none.
  std::vector<AgentReport> reports{AgentReport{Agent::claude_code, AgentState::ready, "Claude Code 2.1.332 answered"},
                                   AgentReport{Agent::codex, AgentState::not_verified, "Codex has no tested command line"},
                                   AgentReport{Agent::antigravity, AgentState::not_installed, "Antigravity is not installed"}};
  reader::ReaderStatus ready{true, Agent::claude_code, "2.1.332", "", reports};
  // The reverse of ready: the version is empty and the explanation filled, where ready has a
  // version and an empty explanation.
  reader::ReaderStatus none{false, Agent::claude_code, "", "Claude Code is at version 2.1.348, and only 2.1.332 has been tested as a reader",
                            {AgentReport{Agent::claude_code, AgentState::refused_version, "Claude Code is at version 2.1.348"}}};
  return samples(ready, none, reader::ReaderStatus{});
}

// Gives seven offers: the default one, four that name the app under different states, and two with
// text read from it. All but the first come from the program's own named_offer and read_offer, so
// a change in those shows up here.
json::Value window_offers() {
  using window_text::Offer;
  using window_text::OfferState;
  window_text::FrontApp editor{"org.gnome.TextEditor", "Text Editor", 4000};
  json::Value out = json::Value::array();
  out.push_back(json::encode(Offer{}));
  for (auto state : {OfferState::never, OfferState::ask, OfferState::no_access, OfferState::unreadable})
    out.push_back(json::encode(window_text::named_offer(state, editor)));
  // This reading has a title, an address and a selection and is not truncated. The next one flips
  // each of these, leaving the strings empty.
  out.push_back(json::encode(window_text::read_offer(
      editor, {.title = "Plan", .url = "https://example.org/plan", .selection = true, .text = "Ship it.", .truncated = false})));
  out.push_back(json::encode(window_text::read_offer(editor, {.title = "", .url = "", .selection = false, .text = "x", .truncated = true})));
  return out;
}

// The keys are plain strings that the compiler does not tie to the types: "PauseAsk" holds a
// sources::Ask and "SessionMark" a hooks::Mark. Renaming a type therefore leaves its key alone,
// and a new record needs a line of its own here.
json::Value all() {
  json::Value out = json::Value::object();
  out["DesktopSettings"] = samples(full_settings(), empty_settings());
  out["TalkKeyState"] = samples(settings::TalkKeyState{"Alt+Space", std::string("Another app already uses that key. Pick another one.")},
                                settings::TalkKeyState{"Control+Alt+KeyK", std::nullopt});
  out["Status"] = samples(paused_status(), sources::Status{});
  out["PauseAsk"] = samples(sources::Ask{sources::Ask::Kind::pause, 15}, sources::Ask{sources::Ask::Kind::pause, std::nullopt},
                            sources::Ask{sources::Ask::Kind::resume, std::nullopt});
  out["CaptureMessage"] = capture_messages();
  out["Chunk"] = samples(audio::Chunk{0, 0, 10'000, "audio/aac", "AAAA", false});
  out["Started"] = samples(audio::Started{"meeting-1-1", true});
  out["Attached"] = samples(audio::Attached{"meeting-1-1", audio::Kind::meeting, std::string("rec-1"), 4, 3, clock(), true,
                                            false, true},
                            audio::Attached{"voice_note-1-2", audio::Kind::voice_note, std::nullopt, 0, 0, sources::Clock{},
                                            false, false, false});
  // One sample is enough, since its list holds a capture with a clock and another without.
  out["RecordingState"] = samples(
      sources::RecordingState{{sources::CaptureInfo{"meeting-1-1", audio::Kind::meeting, clock(), true, true},
                               sources::CaptureInfo{"dictation-1-2", audio::Kind::dictation, std::nullopt, false, false}}});
  // The last member is written as nullopt, as a wrapped true and as an empty std::optional<bool>.
  // Keep the wrappers: where optionals nest, nullopt and an empty inner optional are different
  // values.
  out["Listed"] = samples(files::Listed{"/home/a/Notes", files::WatchKind::obsidian, true, std::nullopt},
                          files::Listed{"/home/a/.claude", files::WatchKind::claude_code, false, std::optional<bool>(true)},
                          files::Listed{"/home/a/.cursor", files::WatchKind::cursor, true, std::optional<bool>()});
  out["FileEvent"] = samples(files::FileEvent{"/home/a/Notes", files::WatchKind::obsidian, "/home/a/Notes/a.md", false, 41'943'040},
                             files::FileEvent{"/home/a/.codex/sessions", files::WatchKind::codex, "/home/a/.codex/sessions/x.jsonl", true});
  out["ReaderStatus"] = reader_statuses();
  out["ReaderError"] = samples(reader::ReaderError{reader::ErrorKind::timeout, "the assistant took longer than 600 seconds",
                                                   reader::Agent::claude_code},
                               reader::ReaderError{reader::ErrorKind::no_reader, "no reader was chosen", std::nullopt});
  // Used again inside CodexSessions, so an edit here changes both records.
  files::FileInfo session{"/home/a/.claude/projects/-home-a-app/s.jsonl", 1'750'000'000'123, 4096};
  out["FileInfo"] = samples(session);
  out["CodexSessions"] = samples(files::CodexSessions{std::string("/home/a/.codex/sessions"), {session}},
                                 files::CodexSessions{std::nullopt, {}});
  out["RulesFile"] = samples(files::RulesFile{"app/CLAUDE.md", "Use tabs."});
  out["Spooled"] = samples(spool::Spooled{"rec-1", spool::Meta{audio::Kind::meeting, std::string("rec-1"), std::string("cortel-1"),
                                                             std::string("0123456789abcdef")},
                                          {0, 3}, 1'700'000'000'000},
                          spool::Spooled{"voice_note-1-2", std::nullopt, {}, 0});
  out["OpenMeeting"] = samples(open_meeting::OpenMeeting{"rec-1", 1'700'000'000'000, std::string("0123456789abcdef"), "cortel-1"},
                               open_meeting::OpenMeeting{"rec-2", 0, std::nullopt, "cortel-1"});
  // Serves both as a ReadyUpdate and inside the first UpdateState, whose second sample has no
  // update at all.
  updates::Ready ready{"1.5.0", std::string("## Fixes\n- one"), true, true};
  out["ReadyUpdate"] = samples(ready, updates::Ready{"1.5.1", std::nullopt, false, true});
  out["UpdateState"] = samples(updates::UpdateState{"1.4.0", true, ready}, updates::UpdateState{"1.4.0", false, std::nullopt});
  out["ToolStatus"] = samples(tool_status(), setup::ToolStatus{"codex", "Codex", setup::ToolRecord{}, false, true});
  out["SessionMark"] = samples(hooks::Mark{"claude_code-1.json", "claude_code", std::string("s-1"),
                                           std::string("/home/a/.claude/projects/p/s-1.jsonl"), 1'750'000'000'123},
                               hooks::Mark{"cursor-2.json", "cursor", std::nullopt, std::nullopt, 1'750'000'000'000});
  // The file contents travel as a string holding JSON text, so their quotes and line breaks come
  // out escaped.
  out["HookPlan"] = samples(hooks::Plan{"/home/a/.cursor/hooks.json", "{\n  \"hooks\": {}\n}", true, std::nullopt},
                            hooks::Plan{"/home/a/.claude/settings.json", "{}", false, std::string("not valid")});
  out["Found"] = samples(found(), setup::Found{.available = false, .reason = "No home folder", .tools = {}, .projects = {}});
  out["ToolPlan"] = samples(tool_plan(), setup::ToolPlan{.tool = "codex", .name = "Codex", .problem = "Codex is not installed"});
  out["ToolResult"] = samples(setup::ToolResult{.tool = "cursor", .already_connected = true, .server = setup::ServerHow::already,
                                                .hooks = false, .skills = {"/home/a/.cursor/skills/quillon-projects"},
                                                .by_hand = "Turn the server on in Cursor", .verified = false},
                              setup::ToolResult{.tool = "claude_code", .verified = true});
  out["UndoResult"] = samples(setup::UndoResult{"codex", {"Quillon left ~/.codex/config.toml as you changed it."}});
  out["LeftOutList"] = samples(setup::LeftOutList{std::string(32, 'c'), {setup::LeftOut{std::string(64, 'd'), "secret"}}},
                               setup::LeftOutList{std::string(32, 'c'), {}});
  out["SessionProject"] = samples(session_project::SessionProject{std::string(64, 'a'), "app"});
  out["PipSide"] = samples(pip::Side{true, false}, pip::Side{});
  out["WindowOffer"] = window_offers();
  // The doubled braces are a list and then its one element. The first sample has a file and both
  // kinds of refusal, the second a file with an empty type and no refusals.
  out["FilesDropped"] = samples(dropped::FilesDropped{{{7, "plan.txt", 31, 1'700'000'000'000, "text/plain"}},
                                                      {{"Photos", dropped::Refusal::folder}, {"pipe", dropped::Refusal::unreadable}}, 60, 400},
                                dropped::FilesDropped{{{8, "scan", 0, 0, ""}}, {}, 0, 0});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // The whole text is built before write_output opens the file, so an exception thrown while
  // making the samples leaves an existing output file untouched.
  std::string text = json::dump(all()) + "\n";
  // A failed write returns 1, which becomes the exit status, so the calling build or test step can
  // notice it.
  return bridge_listing::write_output(argc, argv, text);
}
