// What the update tests share: release packages made with libarchive, keys and signatures made
// by Debian's real minisign program, and an installed program's folders (versions/<v> holding
// four small scripts that print their version, and the `current` link).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/updates/install.hpp"
#include "common/crypto.hpp"
#include "tests/support/testing.hpp"

namespace update_rig {

namespace fs = std::filesystem;

struct Entry {
  enum class Kind { file, folder, symlink, hardlink };
  std::string path;
  std::string content;  // a file's bytes, or a link's target
  Kind kind = Kind::file;
  unsigned mode = 0755;
};

inline const std::vector<std::string> kPrograms = {"hallmere", "qv-audio", "qv-window", "quillon-remove-setup",
                                                   "quillon-helper"};

// The programs of a version: scripts that print the version.
inline std::vector<Entry> programs(const std::string& version) {
  std::vector<Entry> entries;
  for (const auto& name : kPrograms) entries.push_back({name, "#!/bin/sh\necho " + version + "\n"});
  return entries;
}

// A gzip-compressed tar of the entries, in order.
inline std::string package(const std::vector<Entry>& entries) {
  std::vector<char> buffer(16 << 20);
  std::size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    switch (e.kind) {
      case Entry::Kind::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case Entry::Kind::folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case Entry::Kind::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case Entry::Kind::hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
    }
    archive_write_header(writer, entry);
    if (e.kind == Entry::Kind::file) archive_write_data(writer, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return std::string(buffer.data(), used);
}

// A minisign key pair made by the real minisign program, and signatures made with it.
class Signer {
 public:
  explicit Signer(fs::path folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
    auto made = testing_support::run("minisign -G -W -p " + q(folder_ / "key.pub") + " -s " + q(folder_ / "key.sec") +
                                     " >/dev/null 2>&1");
    EXPECT_EQ(made.status, 0) << "minisign could not make a key";
  }

  // The public-key file's text, and as the configuration carries it (base64, 152 characters).
  std::string public_file() const { return testing_support::read_file(folder_ / "key.pub"); }
  std::string public_base64() const { return common::crypto::base64(public_file()); }

  // The signature file's text for `bytes`, with `comment` as the trusted comment; `legacy` signs
  // the bytes themselves instead of their digest.
  std::string sign(const std::string& bytes, const std::string& comment, bool legacy = false) const {
    auto file = folder_ / ("signed-" + std::to_string(count_++));
    testing_support::write_file(file, bytes);
    auto ran = testing_support::run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + q(folder_ / "key.sec") +
                                    " -m " + q(file) + " -t " + q(comment) + " >/dev/null 2>&1");
    EXPECT_EQ(ran.status, 0) << "minisign could not sign";
    return testing_support::read_file(file.string() + ".minisig");
  }

 private:
  static std::string q(const fs::path& path) { return testing_support::quoted(path.string()); }
  fs::path folder_;
  mutable int count_ = 0;
};

// <prefix>/versions/<version> with the four programs, and `current` leading there. Gives the
// running program's path.
inline fs::path installed(const fs::path& prefix, const std::string& version) {
  auto folder = prefix / "versions" / version;
  fs::create_directories(folder);
  for (const auto& entry : programs(version)) {
    testing_support::write_file(folder / entry.path, entry.content);
    fs::permissions(folder / entry.path, fs::perms(0755));
  }
  fs::remove(prefix / "current");
  fs::create_directory_symlink(fs::path("versions") / version, prefix / "current");
  return folder / "hallmere";
}

// What `current/hallmere` prints: the version that starts next.
inline std::string starts_next(const fs::path& prefix) {
  auto ran = testing_support::run(testing_support::quoted((prefix / "current" / "hallmere").string()) + " 2>/dev/null");
  return ran.status == 0 ? ran.out : "(does not start)";
}

}  // namespace update_rig
