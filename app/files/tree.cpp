#include "app/files/tree.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include <fmt/format.h>

#include "app/files/paths.hpp"
#include "app/files/walk.hpp"
#include "common/text.hpp"

namespace hallmere::files {

namespace {

using common::Fd;
using common::time::Time;

constexpr std::string_view kCantWatch = "Quillon can’t watch {}: {}";
constexpr std::string_view kLimitReached =
    "this computer’s limit on watched folders is reached (raise fs.inotify.max_user_watches)";
constexpr std::string_view kNoTree = "Quillon can’t follow changes to files: {}";

// Everything that changes what a folder holds or what its files contain. Reads (IN_ACCESS,
// IN_OPEN, IN_CLOSE_NOWRITE) are left out: no listener wants them, and they would be most of
// the traffic.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_MOVED_FROM |
                                  IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_EXCL_UNLINK |
                                  IN_ONLYDIR;

// Large enough for several thousand notifications per read, so bursts are read in few calls.
constexpr std::size_t kBufferSize = 256 * 1024;

// File times are taken from a coarse clock; a file written just before the queue was last seen
// empty may carry a time slightly before that moment.
constexpr auto kTimeSlack = std::chrono::seconds(1);

std::string cant_watch(const std::string& folder, int error) {
  std::string reason = (error == ENOSPC || error == ENOMEM) ? std::string(kLimitReached) : std::strerror(error);
  return fmt::format(fmt::runtime(kCantWatch), common::text::lossy_utf8(folder), reason);
}

Time changed_at(const struct stat& st) {
  auto at = [](const timespec& t) {
    return Time(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
  };
  return std::max(at(st.st_mtim), at(st.st_ctim));
}

}  // namespace

Tree::Tree(Fd inotify, Fd wake)
    : inotify_(std::move(inotify)), wake_(std::move(wake)), seen_empty_(common::time::now()) {}

std::expected<std::unique_ptr<Tree>, std::string> Tree::open() {
  Fd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify) return std::unexpected(fmt::format(fmt::runtime(kNoTree), std::strerror(errno)));
  Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) return std::unexpected(fmt::format(fmt::runtime(kNoTree), std::strerror(errno)));
  std::unique_ptr<Tree> tree(new Tree(std::move(inotify), std::move(wake)));
  if (auto reading = tree->reader_.start([raw = tree.get()] { raw->read_loop(); }); !reading)
    return std::unexpected(fmt::format(fmt::runtime(kNoTree), reading.error()));
  return tree;
}

void Tree::wake() const {
  std::uint64_t one = 1;
  (void)!::write(wake_.get(), &one, sizeof one);
}

Tree::~Tree() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
}

std::size_t Tree::watches() const {
  std::lock_guard lock(mutex_);
  return folders_.size();
}

std::vector<std::string> Tree::lost() const {
  std::lock_guard lock(mutex_);
  return lost_unlocked();
}

std::vector<std::string> Tree::lost_unlocked() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < roots_.size(); ++i) {
    const std::string& path = roots_[i].path;
    const Place* watched = nullptr;
    for (const auto& [wd, places] : folders_) {
      for (const auto& place : places) {
        if (place.root == i && place.path == path) watched = &place;
      }
    }
    struct stat now {};
    bool same = watched && ::stat(path.c_str(), &now) == 0 && now.st_dev == watched->device &&
                now.st_ino == watched->inode;
    if (!same || cut_.contains(i)) out.push_back(path);
  }
  return out;
}

std::expected<void, std::string> Tree::follow(std::vector<TreeRoot> roots, Handler handler) {
  std::lock_guard lock(mutex_);
  auto lost = lost_unlocked();
  // Every tree is walked afresh. A folder watched already keeps its watch (the kernel hands
  // back the same one), so only folders new to the set take up more of the limit.
  Folders fresh;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (auto failed = add_tree(roots, i, roots[i].path, fresh, nullptr, std::nullopt); !failed) {
      for (const auto& [wd, places] : fresh) {
        if (!folders_.contains(wd)) ::inotify_rm_watch(inotify_.get(), wd);
      }
      return failed;
    }
  }
  for (const auto& [wd, places] : folders_) {
    if (!fresh.contains(wd)) ::inotify_rm_watch(inotify_.get(), wd);
  }
  folders_ = std::move(fresh);
  roots_ = std::move(roots);
  handler_ = std::move(handler);
  cut_.clear();
  // What a lost root's path leads to now was never reported; the listener must look at it whole.
  bool told = false;
  for (const auto& root : roots_) {
    if (std::find(lost.begin(), lost.end(), root.path) == lost.end()) continue;
    pending_.push_back({Change::renamed, root.path});
    told = true;
  }
  if (told) wake();
  // The trees were just walked: after lost notifications only what changed from here on needs
  // finding, unless notifications from before are still waiting to be read.
  note_if_read_up(common::time::now());
  return {};
}

void Tree::note_if_read_up(common::time::Time now) {
  int pending = 0;
  if (::ioctl(inotify_.get(), FIONREAD, &pending) == 0 && pending == 0) seen_empty_ = now;
}

// Walks a tree from `start` (the root itself when it is the root's path), watching each folder
// and, when `found` is given, reporting what it holds: everything as created, or, with
// `changed_since`, the files changed since then. A folder below the root that vanished or may
// not be read is passed over; the first folder that cannot be watched for want of watches makes
// the error, and when there is something to report the walk goes on so that all of it is.
std::expected<void, std::string> Tree::add_tree(const std::vector<TreeRoot>& roots, std::size_t root,
                                                const std::string& start, Tree::Folders& into,
                                                std::vector<Notification>* found,
                                                std::optional<Time> changed_since) {
  const TreeRoot& tree = roots[root];
  std::optional<std::string> failure;
  std::vector<std::string> stack{start};
  while (!stack.empty()) {
    std::string folder = std::move(stack.back());
    stack.pop_back();
    bool is_root = folder == tree.path;
    int wd = ::inotify_add_watch(inotify_.get(), folder.c_str(), kEvents | (is_root ? 0 : IN_DONT_FOLLOW));
    if (wd < 0) {
      int error = errno;
      if (is_root) return std::unexpected(cant_watch(folder, error));
      if (error == ENOSPC || error == ENOMEM) {
        // Nothing to report: the rest of the walk would only fail the same way. The status
        // thread retries every 15 s, so a tree too large to follow must not be walked whole.
        if (!found) return std::unexpected(cant_watch(folder, error));
        if (!failure) failure = cant_watch(folder, error);
      }
    } else {
      auto& places = into[wd];
      bool known = std::any_of(places.begin(), places.end(),
                               [&](const Place& p) { return p.root == root && p.path == folder; });
      if (!known) {
        Place place{folder, root};
        // Taken after the watch: when the folder changed in between, the two differ and the
        // root reads as lost, so the next rebuild watches it again.
        struct stat st {};
        if (is_root && ::stat(folder.c_str(), &st) == 0) {
          place.device = st.st_dev;
          place.inode = st.st_ino;
        }
        places.push_back(std::move(place));
      }
    }

    auto info = changed_since ? Info::always : Info::when_needed;
    each_entry(folder, is_root, info, [&](const Entry& entry) {
      std::string path = join(folder, entry.name);
      if (found) {
        if (!changed_since) found->push_back({Change::created, path});
        else if (!entry.is_folder && changed_at(*entry.info) >= *changed_since) found->push_back({Change::data, path});
      }
      if (entry.is_folder && (tree.enter_hidden || !hidden_name(entry.name))) stack.push_back(std::move(path));
    });
  }
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

// Stops following `folder` and everything below it as reached from one root.
void Tree::drop(std::size_t root, const std::string& folder) {
  for (auto it = folders_.begin(); it != folders_.end();) {
    std::erase_if(it->second, [&](const Place& p) { return p.root == root && holds(folder, p.path); });
    if (it->second.empty()) {
      ::inotify_rm_watch(inotify_.get(), it->first);
      it = folders_.erase(it);
    } else {
      ++it;
    }
  }
}

// After lost notifications: watch every folder there is now, report the files changed since the
// queue was last seen empty (the lost notifications all came after that), and report each root
// as renamed, since what was deleted or moved away cannot be found by looking.
void Tree::rescan(std::vector<Notification>& out) {
  auto since = seen_empty_ - kTimeSlack;
  Folders fresh;
  for (std::size_t i = 0; i < roots_.size(); ++i) {
    if (auto failed = add_tree(roots_, i, roots_[i].path, fresh, &out, since); !failed && failed.error() != warned_) {
      warned_ = failed.error();
      fmt::print(stderr, "{}\n", warned_);
    }
  }
  for (const auto& [wd, places] : folders_) {
    if (!fresh.contains(wd)) ::inotify_rm_watch(inotify_.get(), wd);
  }
  folders_ = std::move(fresh);
  cut_.clear();
  for (const auto& root : roots_) out.push_back({Change::renamed, root.path});
}

void Tree::handle(const char* buffer, std::size_t length, std::vector<Notification>& out) {
  bool overflow = false;
  for (std::size_t at = 0; at + sizeof(inotify_event) <= length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    at += sizeof(inotify_event) + event->len;
    std::uint32_t mask = event->mask;
    if (mask & IN_Q_OVERFLOW) {
      overflow = true;
      continue;
    }
    if (mask & IN_IGNORED) {
      folders_.erase(event->wd);
      continue;
    }
    auto it = folders_.find(event->wd);
    if (it == folders_.end()) continue;
    if (mask & IN_UNMOUNT) {
      // The file system under this folder went away, and with it every watch on it; the path
      // now shows the folder it was mounted on. Until the root is followed again (see lost),
      // the listener learns that what it knew of this folder no longer holds.
      auto places = it->second;
      for (const auto& place : places) {
        out.push_back({Change::renamed, place.path});
        if (place.path != roots_[place.root].path) cut_.insert(place.root);
        drop(place.root, place.path);
      }
      continue;
    }
    std::string_view name = event->len ? std::string_view(event->name) : std::string_view();
    auto places = it->second;  // a copy: the calls below may change the map
    for (const auto& place : places) {
      const TreeRoot& tree = roots_[place.root];
      bool self = name.empty();
      // A folder below a root also hears about itself; its parent reports the same change by
      // name, so only a root's own notifications are taken.
      if (self && place.path != tree.path) continue;
      std::string path = self ? place.path : join(place.path, name);
      bool is_folder = mask & IN_ISDIR;
      bool enter = is_folder && !self && (tree.enter_hidden || !hidden_name(name));
      auto add_below = [&] {
        if (auto failed = add_tree(roots_, place.root, path, folders_, &out, std::nullopt);
            !failed && failed.error() != warned_) {
          warned_ = failed.error();
          fmt::print(stderr, "{}\n", warned_);
        }
      };
      if (mask & IN_CREATE) {
        out.push_back({Change::created, path});
        if (enter) add_below();
      }
      if (mask & IN_MOVED_TO) {
        out.push_back({Change::renamed_to, path});
        if (enter) add_below();
      }
      if (mask & IN_MOVED_FROM) {
        out.push_back({Change::renamed_from, path});
        if (is_folder) drop(place.root, path);
      }
      if (mask & IN_DELETE) {
        out.push_back({Change::removed, path});
        if (is_folder) drop(place.root, path);
      }
      if (mask & (IN_MODIFY | IN_CLOSE_WRITE)) out.push_back({Change::data, path});
      if (mask & IN_ATTRIB) out.push_back({Change::metadata, path});
      if (mask & IN_DELETE_SELF) {
        out.push_back({Change::removed, path});
        drop(place.root, path);
      }
      if (mask & IN_MOVE_SELF) {
        // The root now lies somewhere else; what is there is not the tree that was asked for.
        out.push_back({Change::renamed, path});
        drop(place.root, path);
      }
    }
  }
  if (overflow) rescan(out);
}

void Tree::read_loop() {
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  pollfd waits[2] = {{inotify_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
  for (;;) {
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    ssize_t n = 0;
    if (waits[0].revents) {
      n = ::read(inotify_.get(), buffer.get(), kBufferSize);
      if (n < 0 && errno != EINTR && errno != EAGAIN) return;
    }
    if (waits[1].revents) {
      std::uint64_t count = 0;
      (void)!::read(wake_.get(), &count, sizeof count);
    }
    std::vector<Notification> notes;
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      notes = std::exchange(pending_, {});
      if (n > 0) {
        handle(buffer.get(), static_cast<std::size_t>(n), notes);
        note_if_read_up(common::time::now());
      }
      handler = handler_;
    }
    // A burst of writes to one file reads as many notifications of one kind in a row; the
    // listener needs one.
    std::unordered_map<std::string, Change> last;
    std::vector<Notification> kept;
    kept.reserve(notes.size());
    for (auto& note : notes) {
      auto [it, fresh] = last.try_emplace(note.path, note.change);
      if (!fresh && it->second == note.change) continue;
      it->second = note.change;
      kept.push_back(std::move(note));
    }
    if (!kept.empty() && handler) handler(kept);
  }
}

}  // namespace hallmere::files
