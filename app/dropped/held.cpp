/*
 * Turns dropped paths into open descriptors kept in a queue, which the page then reads by number
 * in base64 slices. take checks and opens the paths and gives out the numbers, read looks a number
 * up, and release drops it. lock_ guards the queue and the counter, and is not held while a path
 * is opened or bytes are read.
 */
#include "app/dropped/held.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/files/paths.hpp"
#include "common/crypto.hpp"

namespace hallmere::dropped {

namespace {

constexpr std::string_view kGone = "That dropped file is no longer held. Drop it again.";
constexpr std::string_view kTooLong = "Quillon reads a dropped file at most 8 MB at a time.";
constexpr std::string_view kChanged = "The dropped file changed while Quillon read it. Drop it again.";

// Whole milliseconds since 1970, so 5 s and 250,000,000 ns give 5250. An earlier time gives 0,
// since the cast to unsigned would turn it into a huge number.
std::uint64_t millis(const struct stat& info) {
  if (info.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000 + static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1'000'000;
}

struct Opened {
  common::Fd fd;
  struct stat info {};
};

// The path's own entry decides first, so a device or a pipe is never even opened; the file then
// opened must be that same entry, not one put in its place meanwhile.
std::expected<Opened, Refusal> open_dropped(const std::string& path) {
  struct stat entry{};
  if (::lstat(path.c_str(), &entry) != 0) return std::unexpected(Refusal::unreadable);
  if (S_ISDIR(entry.st_mode)) return std::unexpected(Refusal::folder);
  if (!S_ISREG(entry.st_mode)) return std::unexpected(Refusal::unreadable);
  Opened opened;
  // O_NONBLOCK keeps the open from waiting for a writer if a pipe took the file's place after
  // lstat; O_NOFOLLOW makes it fail on a link put there.
  opened.fd = common::Fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!opened.fd || ::fstat(opened.fd.get(), &opened.info) != 0) return std::unexpected(Refusal::unreadable);
  if (!S_ISREG(opened.info.st_mode) || opened.info.st_dev != entry.st_dev || opened.info.st_ino != entry.st_ino)
    return std::unexpected(Refusal::unreadable);
  return opened;
}

}  // namespace

std::string name_of(std::string_view path) {
  auto parts = files::components(path);
  return std::string(parts.empty() ? std::string_view{} : parts.back());
}

FilesDropped Held::take(const std::vector<std::string>& paths) {
  FilesDropped drop;
  std::vector<File> taken;
  for (const auto& path : paths) {
    auto opened = open_dropped(path);
    if (!opened) {
      drop.refused.push_back({name_of(path), opened.error()});
      continue;
    }
    // The number stays 0 until the lock is held. taken and drop.files grow together, so index i
    // means the same file in both.
    taken.push_back({0, std::make_shared<common::Fd>(std::move(opened->fd))});
    drop.files.push_back({0, name_of(path), static_cast<std::uint64_t>(opened->info.st_size), millis(opened->info), ""});
  }
  std::lock_guard hold(lock_);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    taken[i].id = drop.files[i].id = next_++;
    files_.push_back(std::move(taken[i]));
    if (files_.size() > kHeldMax) files_.pop_front();
  }
  return drop;
}

std::expected<std::string, std::string> Held::read(std::uint64_t id, std::uint64_t offset, std::uint64_t length) const {
  if (length > kSliceMax) return std::unexpected(std::string(kTooLong));
  // This copy shares ownership, so a release or an eviction during the read cannot close the
  // descriptor under pread.
  std::shared_ptr<common::Fd> fd;
  {
    std::lock_guard hold(lock_);
    auto found = std::find_if(files_.begin(), files_.end(), [id](const File& file) { return file.id == id; });
    if (found == files_.end()) return std::unexpected(std::string(kGone));
    fd = found->fd;
  }
  struct stat info{};
  if (::fstat(fd->get(), &info) != 0) return std::unexpected(std::string(std::strerror(errno)));
  auto size = static_cast<std::uint64_t>(info.st_size);
  // Past this check size - offset cannot wrap below zero. An offset equal to the size gives an
  // empty string; in a 10-byte file, offset 8 with length 5 gives 2 bytes.
  if (offset > size) return std::unexpected(std::string(kChanged));
  std::string bytes(std::min(length, size - offset), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pread(fd->get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
    // The file ended before the bytes fstat promised, so it shrank in between.
    if (n == 0) return std::unexpected(std::string(kChanged));
    done += static_cast<std::size_t>(n);
  }
  return common::crypto::base64(bytes);
}

void Held::release(std::uint64_t id) {
  std::lock_guard hold(lock_);
  std::erase_if(files_, [id](const File& file) { return file.id == id; });
}

std::size_t Held::count() const {
  std::lock_guard hold(lock_);
  return files_.size();
}

}  // namespace hallmere::dropped
