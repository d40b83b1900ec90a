// Safe edits of the AI tools' settings files: every change the app makes to such a file goes
// through here, so the file is never left half-written, keeps its permissions, and can be put
// back byte for byte.
//
// A settings file is one JSON object whose members keep their file order: a member added by
// an edit goes to the end of its object, and removing a member moves the last member of that
// object into its place. Numbers keep the text they were read as. Two documents are the same
// when their values are equal, member order not counting. Before the app first puts its entries into a file, the user's own version is
// kept in <hooks folder>/backup/<name>.json (its exact bytes) or, when there was no file,
// marked by an empty <name>.absent; undoing restores it.
//
// Nothing here locks: callers hold setup::LOCK around a whole edit.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/hooks/tool.hpp"
#include "common/json.hpp"

namespace hallmere::hooks {

using Value = common::json::Value;

// A settings file as read: its exact bytes (for the backup) and its object.
struct Settings {
  std::string raw;
  Value document;
};

// Reads a tool's settings file. Nothing when it does not exist; a file of only white space is
// an empty object. A file that is not one JSON object (a list, comments, a trailing comma, a
// byte-order mark, a key given twice) is refused with the message that names it and `label`,
// so that it is never rewritten with part of it lost. Any thread.
std::expected<std::optional<Settings>, std::string> read_json(std::string_view label,
                                                              const std::filesystem::path& file);

// Two-space indented JSON, one member or element per line, UTF-8 unescaped, ending in a line
// feed.
std::string pretty(const Value& value);

// Whose file a write is: a tool's file is created like the tool's own writes (folders and new
// files by the user's file-creation mask); the app's own files are private (0700, 0600).
enum class Owner { tool, app };

// Replaces a file as a whole through common::durable::write_atomic: other programs see the
// whole old file or the whole new one; the file keeps its permission bits; a symbolic link is
// written through to the file it names, so a user's linked dotfiles stay linked. Missing
// folders are created. A path without a folder is refused. Any thread.
std::expected<void, std::string> write_atomic(const std::filesystem::path& file, std::string_view bytes,
                                              Owner owner = Owner::tool);

// <hooks folder>/backup/<name>.json and <hooks folder>/backup/<name>.absent, in this order; a
// file that is no JSON keeps its copy as <name>.<kind> instead.
std::pair<std::filesystem::path, std::filesystem::path> backup_paths_named(const std::filesystem::path& hooks_folder,
                                                                           std::string_view name,
                                                                           std::string_view kind = "json");

// Deletes a file; one that is not there counts as deleted.
std::expected<void, std::string> remove_if_there(const std::filesystem::path& file);

// The message for a settings file the app will not edit: "<file> isn’t valid <label> settings, ...".
std::string invalid_settings(const std::filesystem::path& file, std::string_view label);

// The invalid-settings message for a tool's hook file (an empty path when the tool has no folder).
std::string invalid(Tool tool);

// What the two generic edits work on.
struct Target {
  std::string label;            // the tool's display name, for the invalid-settings message
  std::filesystem::path file;   // the settings file
  std::string backup;           // the backup name
  std::function<bool(const Value&)> ours;  // whether a document holds the app's entries
  // The document without what putting the app's entries in may add around them and taking
  // them out may leave or take away (an empty list or container, a marker member): the user's
  // version comes back when the two agree without it. None: nothing is left out.
  std::function<Value(Value)> bare;
};

// Takes a document and gives the changed one, or a message.
using Change = std::function<std::expected<Value, std::string>(Value)>;

// Keeps the user's version of the target file, as read in `before` (none: there was no file),
// before the app's entries go in: its bytes as <name>.json or, for no file, an empty
// <name>.absent. A version that holds the app's entries already leaves the backups as an earlier
// edit made them.
std::expected<void, std::string> keep_backup(const Target& target, const std::filesystem::path& hooks_folder,
                                             const std::optional<Settings>& before);

// The byte level of keep_backup, for any kind of file: `raw` (none: there was no file) goes to
// the first of `backups` (see backup_paths_named) with the file's permission bits, or an empty
// second one marks that there was no file; the other one goes.
std::expected<void, std::string> keep_bytes(const std::filesystem::path& file,
                                            const std::pair<std::filesystem::path, std::filesystem::path>& backups,
                                            std::optional<std::string_view> raw);

// Deletes a file the app created, now that nothing is left in it but `left`. A link standing in
// its place goes, never the file it names, which keeps `left`.
std::expected<void, std::string> remove_made(const std::filesystem::path& file, std::string_view left);

// Puts the user's version back in place of `without_ours` (the file's document with the app's
// entries taken out): the backup's bytes when they amount to it (both bare, see Target), or no
// file when the app created it and nothing else is left in it (a link standing in its place
// goes, never the file it names). True when it did either; false leaves the file to the caller.
std::expected<bool, std::string> give_back(const Target& target, const std::filesystem::path& hooks_folder,
                                           const common::json::Value& without_ours);

// Reads the file (a missing one is an empty object), applies `change`, and when the result
// differs keeps the user's version as the backup (unless the file already held the app's
// entries) and writes it. True when the file was written.
std::expected<bool, std::string> apply_edit(const Target& target, const std::filesystem::path& hooks_folder,
                                            const Change& change);

// Takes the app's entries out with `change`, then gives the user's version back (give_back) or
// else writes the result. Does nothing to a missing file or one without the app's entries.
std::expected<void, std::string> undo_edit(const Target& target, const std::filesystem::path& hooks_folder,
                                           const Change& change);

// Whether two documents are equal as JSON values, member order not counting.
bool same(const Value& a, const Value& b);

// Removes a member of an object, moving the object's last member into its place.
void remove_member(Value& object, std::string_view key);

}  // namespace hallmere::hooks
