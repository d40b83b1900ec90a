// Change notifications for whole folder trees, on inotify.
//
// inotify watches one folder at a time, so a Tree keeps one watch per folder of every tree it
// follows: folders made or moved in later get theirs as they appear (and what was already in
// them is reported, since it landed before the watch could see it), folders moved away or
// deleted lose theirs. When the kernel's queue overflows and notifications were lost, the trees
// are walked again: every file changed since the queue was last seen empty is reported, and
// each root is reported as renamed, so a listener that keeps its own list knows to look again.
//
// A root can stop being followed behind the Tree's back: deleted or moved away (and perhaps made
// again under its name), or unmounted (and perhaps mounted again), or another file system mounted
// over it. inotify follows the folder, not its name, so `lost` names such roots and the next
// `follow` watches what their paths lead to now and reports each as renamed: what is there may
// hold anything.
//
// One inotify instance serves every tree, and the kernel keeps one watch per folder and
// instance however many trees reach it, so following a new set of trees never needs twice the
// watches (the limit, fs.inotify.max_user_watches, is per user).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/fd.hpp"
#include "common/threads.hpp"
#include "common/time.hpp"

namespace hallmere::files {

// What happened to a path.
enum class Change {
  created,
  removed,
  data,          // its content was written
  metadata,      // its permissions, owner or times changed
  renamed_from,  // renamed or moved away: this was its old name
  renamed_to,    // renamed or moved here: this is its new name
  renamed,       // renamed or moved, direction not known
};

struct Notification {
  Change change;
  std::string path;  // the root's text followed by the names below it, as the file system has them
};

// One tree to follow.
struct TreeRoot {
  std::string path;           // links are followed for the root itself, never below it
  bool enter_hidden = false;  // whether folders with hidden names are followed too
};

class Tree {
 public:
  // Gets the notifications of one read, in the order they happened. Called on the Tree's own
  // thread, without any lock of the Tree held.
  using Handler = std::function<void(const std::vector<Notification>&)>;

  // A Tree that follows nothing yet, with its reading thread running.
  static std::expected<std::unique_ptr<Tree>, std::string> open();
  ~Tree();  // stops the thread; no handler runs afterwards
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Follows exactly these trees from now on, each to any depth, and hands their notifications
  // to `handler`. On failure (a root that cannot be watched, or the watch limit reached) the
  // trees and the handler followed before stay as they were, and the error is the reason in a
  // sentence naming the folder. Any thread.
  std::expected<void, std::string> follow(std::vector<TreeRoot> roots, Handler handler);

  // How many folders are being watched. Any thread.
  std::size_t watches() const;

  // The roots no longer followed whole: the root's own watch is gone (deleted, moved away,
  // unmounted), its path leads to another folder now (made again, mounted over), or a folder
  // below it was unmounted. Looks at the disk. Any thread.
  std::vector<std::string> lost() const;

 private:
  // One path text under which a watched folder is followed (a folder reached through two
  // roots has two).
  struct Place {
    std::string path;
    std::size_t root;  // index into roots_
    // For a root's own folder, the folder the watch was taken on (device and inode).
    dev_t device = 0;
    ino_t inode = 0;
  };
  using Folders = std::unordered_map<int, std::vector<Place>>;

  Tree(common::Fd inotify, common::Fd wake);
  void wake() const;
  void read_loop();
  void handle(const char* buffer, std::size_t length, std::vector<Notification>& out);
  // Marks `now` as the last time nothing was waiting in the kernel's queue, if so.
  void note_if_read_up(common::time::Time now);
  std::expected<void, std::string> add_tree(const std::vector<TreeRoot>& roots, std::size_t root,
                                            const std::string& start, Folders& into,
                                            std::vector<Notification>* found,
                                            std::optional<common::time::Time> changed_since);
  void drop(std::size_t root, const std::string& folder);
  void rescan(std::vector<Notification>& out);
  std::vector<std::string> lost_unlocked() const;

  common::Fd inotify_;
  common::Fd wake_;  // an eventfd that tells the thread to stop or to hand over `pending_`
  mutable std::mutex mutex_;
  bool stopping_ = false;
  std::vector<Notification> pending_;  // made outside the thread, for the thread to hand over
  std::vector<TreeRoot> roots_;
  Handler handler_;
  Folders folders_;
  std::unordered_set<std::size_t> cut_;  // roots with a folder below them unmounted
  common::time::Time seen_empty_;  // when the kernel's queue was last seen empty
  std::string warned_;             // the last failure written to standard error
  // Last, so that it goes first: its end waits for the reading thread, which uses the rest.
  common::Threads reader_;
};

}  // namespace hallmere::files
