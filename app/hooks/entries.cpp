#include "app/hooks/entries.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "common/folders.hpp"
#include "common/text.hpp"

namespace hallmere::hooks {

namespace fs = std::filesystem;

namespace {

// Shells and the background marker that may stand before the program a hook starts.
constexpr std::array<std::string_view, 5> kLaunchers = {"&", "sh", "bash", "/bin/sh", "/bin/bash"};
// The programs of the app's hooks: the helper, and the session-end script an earlier version
// installed (so an update still finds and replaces it).
constexpr std::array<std::string_view, 3> kOurPrograms = {"quillon-helper", "quillon-helper.exe",
                                                          "quillon-session-end.sh"};
constexpr std::string_view kNamedContainer = "quillon";
constexpr std::string_view kContainer = "hooks";
constexpr std::string_view kEndedFolder = "ended";

std::string_view container_name(Shape shape) { return shape == Shape::named ? kNamedContainer : kContainer; }

// A hook command's words as a shell would roughly see them: white space outside quotes
// separates; single quotes keep everything up to the next one; inside double quotes a backslash
// keeps a following ", $, \ or ` (the four the writer escapes, as a POSIX shell reads them).
// Outside quotes a backslash is kept as it stands, so a Windows path written bare still names
// its program. Quotes and escaping backslashes are dropped; empty words are not kept.
std::vector<std::string> words_of(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  char32_t quote = 0;
  for (std::size_t at = 0; at < command.size();) {
    std::size_t length = 0;
    char32_t c = common::text::code_point_at(command, at, length);
    std::string_view bytes = command.substr(at, length);
    at += length;
    const bool escapes = c == '\\' && at < command.size() && quote == '"' &&
                         std::string_view("\"$\\`").find(command[at]) != std::string_view::npos;
    if (escapes) {
      std::size_t next = 0;
      common::text::code_point_at(command, at, next);
      word += command.substr(at, next);
      at += next;
    } else if (quote) {
      if (c == quote) quote = 0;
      else word += bytes;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (common::text::is_white_space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += bytes;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The commands of one event list that are the app's.
std::size_t count_in_list(Shape shape, const Value& list) {
  std::size_t count = 0;
  for (const auto& element : list) {
    if (shape == Shape::flat) {
      count += ours(element);
      continue;
    }
    if (!element.is_object()) continue;
    auto commands = element.find("hooks");
    if (commands == element.end() || !commands->is_array()) continue;
    count += std::count_if(commands->begin(), commands->end(), [](const Value& c) { return ours(c); });
  }
  return count;
}

std::size_t count_in_container(Shape shape, const Value& container) {
  std::size_t count = 0;
  for (const auto& list : container) {
    if (list.is_array()) count += count_in_list(shape, list);
  }
  return count;
}

// A group with the app's commands taken out of its "hooks" list; nothing when the group held
// commands and all of them were the app's. `removed` tells whether any came out.
std::optional<Value> stripped_group(Value group, bool& removed) {
  if (!group.is_object()) return group;
  auto commands = group.find("hooks");
  if (commands == group.end() || !commands->is_array()) return group;
  auto kept = std::remove_if(commands->begin(), commands->end(), [](const Value& c) { return ours(c); });
  if (kept == commands->end()) return group;
  removed = true;
  commands->erase(kept, commands->end());
  if (commands->empty()) return std::nullopt;
  return group;
}

// The container member of `document`, appended as an empty object when missing; nothing
// when it is there but not an object.
Value* list_for(Value& document, std::string_view name, const Value& empty) {
  if (!document.contains(name)) document[std::string(name)] = empty;
  Value& member = document[std::string(name)];
  return member.type() == empty.type() ? &member : nullptr;
}

// Whether the document already holds each of the entries in its event's list.
bool holds_all(const Value& document, Shape shape, const std::vector<std::pair<std::string, Value>>& entries) {
  auto container = document.find(container_name(shape));
  if (container == document.end() || !container->is_object()) return false;
  return std::all_of(entries.begin(), entries.end(), [&](const auto& named) {
    auto list = container->find(named.first);
    if (list == container->end() || !list->is_array()) return false;
    return std::any_of(list->begin(), list->end(), [&](const Value& e) { return same(e, named.second); });
  });
}

Target saving_target(Tool tool, const fs::path& hook_file) {
  return hook_file_target(std::string(tool.display_name()), hook_file, std::string(tool.name()), saving_set(tool).shape);
}

// The document without what put_in adds around the entries it puts in: empty event lists,
// an empty container, and in the flat shape a "version" of 1.
Value bare(Shape shape, Value document) {
  auto container = document.find(container_name(shape));
  if (container != document.end() && container->is_object()) {
    std::vector<std::string> empty;
    for (auto it = container->begin(); it != container->end(); ++it) {
      if (it.value().is_array() && it.value().empty()) empty.push_back(it.key());
    }
    for (const auto& name : empty) container->erase(name);
    if (container->empty()) document.erase(container);
  }
  auto version = document.find("version");
  if (shape == Shape::flat && version != document.end() && version->is_number_integer() && *version == 1)
    document.erase(version);
  return document;
}

}  // namespace

HookSet saving_set(Tool tool) {
  const std::string word(tool.name());
  if (tool == Tool::claude_code) return {word, {{std::nullopt, "SessionEnd", "session-end", std::nullopt}}, Shape::grouped};
  return {word, {{10, "sessionEnd", "session-end", std::nullopt}}, Shape::flat};
}

Target hook_file_target(std::string label, fs::path file, std::string backup, Shape shape) {
  return {std::move(label), std::move(file), std::move(backup),
          [shape](const Value& document) { return count_ours(shape, document) > 0; },
          [shape](Value document) { return bare(shape, std::move(document)); }};
}

std::string command_text(const fs::path& helper, std::string_view tool, std::string_view arg) {
  std::string quoted;
  for (char c : common::text::shown(helper)) {
    if (c == '"' || c == '$' || c == '\\' || c == '`') quoted += '\\';
    quoted += c;
  }
  return fmt::format("\"{}\" hook {} {}", quoted, tool, arg);
}

std::vector<std::pair<std::string, Value>> helper_entries(const HookSet& set, const fs::path& helper) {
  std::vector<std::pair<std::string, Value>> entries;
  for (const auto& event : set.events) {
    Value command = Value::object();
    if (set.shape != Shape::flat) command["type"] = "command";
    command["command"] = command_text(helper, set.tool, event.arg);
    if (event.timeout) command["timeout"] = *event.timeout;
    if (set.shape == Shape::flat) {
      entries.emplace_back(event.event, std::move(command));
      continue;
    }
    Value group = Value::object();
    if (event.matcher) group["matcher"] = *event.matcher;
    group["hooks"] = Value::array();
    group["hooks"].push_back(std::move(command));
    entries.emplace_back(event.event, std::move(group));
  }
  return entries;
}

Value helper_preview(const HookSet& set, const fs::path& helper) {
  Value events = Value::object();
  for (auto& [event, entry] : helper_entries(set, helper)) {
    events[event] = Value::array();
    events[event].push_back(std::move(entry));
  }
  Value preview = Value::object();
  preview[std::string(container_name(set.shape))] = std::move(events);
  return preview;
}

bool ours(const Value& entry) {
  if (!entry.is_object()) return false;
  auto command = entry.find("command");
  if (command == entry.end() || !command->is_string()) return false;
  auto words = words_of(command->get_ref<const std::string&>());
  std::size_t at = !words.empty() && std::ranges::find(kLaunchers, words[0]) != kLaunchers.end() ? 1 : 0;
  if (at >= words.size()) return false;
  // A bare name is whatever the tool's PATH finds: only a path can be told to be the helper.
  const std::string& program = words[at];
  auto slash = program.find_last_of("/\\");
  if (slash == std::string::npos) return false;
  std::string name = program.substr(slash + 1);
  std::ranges::transform(name, name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return std::ranges::find(kOurPrograms, name) != kOurPrograms.end();
}

std::size_t count_ours(Shape shape, const Value& document) {
  if (!document.is_object()) return 0;
  if (shape == Shape::named) {
    std::size_t count = 0;
    for (const auto& member : document) {
      if (member.is_object()) count += count_in_container(shape, member);
    }
    return count;
  }
  auto container = document.find(kContainer);
  if (container == document.end() || !container->is_object()) return 0;
  return count_in_container(shape, *container);
}

bool strip_events(Shape shape, Value& container) {
  bool removed_any = false;
  std::vector<std::string> emptied;
  for (auto it = container.begin(); it != container.end(); ++it) {
    if (!it.value().is_array()) continue;
    bool removed = false;
    Value kept = Value::array();
    for (auto& element : it.value()) {
      if (shape == Shape::flat) {
        if (ours(element)) removed = true;
        else kept.push_back(std::move(element));
      } else if (auto group = stripped_group(std::move(element), removed)) {
        kept.push_back(std::move(*group));
      }
    }
    it.value() = std::move(kept);
    if (!removed) continue;
    removed_any = true;
    if (it.value().empty()) emptied.push_back(it.key());
  }
  for (const auto& name : emptied) remove_member(container, name);
  return removed_any;
}

Change take_out(Shape shape, std::string invalid) {
  return [shape, invalid = std::move(invalid)](Value document) -> std::expected<Value, std::string> {
    if (shape == Shape::named) {
      std::vector<std::string> emptied;
      for (auto it = document.begin(); it != document.end(); ++it) {
        if (it.value().is_object() && strip_events(shape, it.value()) && it.value().empty()) emptied.push_back(it.key());
      }
      for (const auto& name : emptied) remove_member(document, name);
      return document;
    }
    auto container = document.find(kContainer);
    if (container == document.end()) return document;
    if (!container->is_object()) return std::unexpected(invalid);
    if (strip_events(shape, *container) && container->empty()) remove_member(document, kContainer);
    return document;
  };
}

Change put_in(const HookSet& set, const fs::path& helper, std::string invalid) {
  return [set, entries = helper_entries(set, helper),
          invalid = std::move(invalid)](Value document) -> std::expected<Value, std::string> {
    std::size_t count = count_ours(set.shape, document);
    if (count == entries.size() && holds_all(document, set.shape, entries)) return document;
    // Whatever else of the app's is in the file (entries naming an older helper copy, or the
    // events of another set) goes, so the file ends up with exactly this set's entries.
    if (count > 0) {
      auto out = take_out(set.shape, invalid)(std::move(document));
      if (!out) return out;
      document = std::move(*out);
    }
    if (set.shape == Shape::flat && !document.contains("version")) document["version"] = 1;
    for (const auto& [event, entry] : entries) {
      Value* container = list_for(document, container_name(set.shape), Value::object());
      if (!container) return std::unexpected(invalid);
      Value* list = list_for(*container, event, Value::array());
      if (!list) return std::unexpected(invalid);
      list->push_back(entry);
    }
    return document;
  };
}

std::expected<void, std::string> install_helper_at(Tool tool, const fs::path& hook_file, const fs::path& hooks_folder,
                                                   const fs::path& helper) {
  auto read = read_json(tool.display_name(), hook_file);
  if (!read) return std::unexpected(read.error());
  // The helper leaves its session marks here; they name the user's sessions, so the folder is
  // private like the rest of the app's config folder.
  if (auto made = common::folders::make_private(hooks_folder / kEndedFolder); !made) return made;
  auto applied = apply_edit(saving_target(tool, hook_file), hooks_folder,
                            put_in(saving_set(tool), helper, invalid_settings(hook_file, tool.display_name())));
  if (!applied) return std::unexpected(applied.error());
  return {};
}

std::expected<void, std::string> remove_at(Tool tool, const fs::path& hook_file, const fs::path& hooks_folder) {
  return undo_edit(saving_target(tool, hook_file), hooks_folder,
                   take_out(saving_set(tool).shape, invalid_settings(hook_file, tool.display_name())));
}

std::expected<bool, std::string> installed_at(Tool tool, const fs::path& hook_file) {
  auto read = read_json(tool.display_name(), hook_file);
  if (!read) return std::unexpected(read.error());
  return *read && count_ours(saving_set(tool).shape, (*read)->document) > 0;
}

}  // namespace hallmere::hooks
