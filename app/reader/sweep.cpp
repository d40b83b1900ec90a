/*
 * Deletes what earlier runs left, in two stages: the entries of the scratch folder one by one,
 * then the transcripts folder whose name is derived from the scratch path. An error in the first
 * stage returns at once, so the transcripts are then left alone. Each stage is skipped when its
 * folder is not there.
 */
#include "app/reader/sweep.hpp"

#include <sys/stat.h>

#include <filesystem>

#include <fmt/format.h>

#include "common/text.hpp"

namespace hallmere::reader {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCantList = "could not list {}: {}";
constexpr std::string_view kCantLook = "could not look at {}: {}";
constexpr std::string_view kCantDelete = "could not delete {}: {}";

std::unexpected<ReaderError> failed(std::string_view sentence, const fs::path& path, const std::string& why) {
  return fail(ErrorKind::failed, fmt::format(fmt::runtime(sentence), common::text::shown(path), why));
}

// lstat looks at the name itself, so a link whose target is gone still counts as here.
bool exists_here(const fs::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// remove_all deletes a link itself, never what it points to.
Result<void> delete_tree(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error) return failed(kCantDelete, path, error.message());
  return {};
}

}  // namespace

// Steps by whole characters, not bytes, so "/tmp/é1" gives "-tmp--1", with a single "-" for the
// "é".
std::string transcript_folder_name(std::string_view path) {
  std::string text = common::text::lossy_utf8(path);
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    char32_t c = common::text::code_point_at(text, at, length);
    bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    out += plain ? static_cast<char>(c) : '-';
    at += length;
  }
  return out;
}

Result<void> sweep(const Env& env) {
  if (exists_here(env.scratch)) {
    // A scratch folder swapped for a link would have the sweep empty whatever it points to.
    if (auto why = not_private(env.scratch)) return failed(kCantList, env.scratch, *why);
    std::error_code error;
    fs::directory_iterator entries(env.scratch, error);
    if (error) return failed(kCantList, env.scratch, error.message());
    for (auto end = fs::directory_iterator(); entries != end; entries.increment(error)) {
      if (error) return failed(kCantList, env.scratch, error.message());
      const fs::path entry = entries->path();
      auto type = entries->symlink_status(error);
      if (error) return failed(kCantLook, entry, error.message());
      // symlink_status does not follow links, so a link to a folder takes the other branch and
      // only the link is removed. There, a false answer without an error means the entry was
      // already gone, which is fine.
      if (type.type() == fs::file_type::directory) {
        if (auto done = delete_tree(entry); !done) return done;
      } else if (!fs::remove(entry, error) && error) {
        return failed(kCantDelete, entry, error.message());
      }
    }
    // A failed increment makes the iterator equal to the end, so the loop stops without running
    // its own check, and the error has to be caught here.
    if (error) return failed(kCantList, env.scratch, error.message());
  }
  const fs::path transcripts = env.transcripts / transcript_folder_name(env.scratch.native());
  if (exists_here(transcripts)) return delete_tree(transcripts);
  return {};
}

}  // namespace hallmere::reader
