// Once start-up is over, the web process gives back what only start-up needed (see
// app/shell/web_extension/release.cpp): once every window has loaded its page and no page has
// called the program for kQuietSeconds, the program asks the web process, once, to release its
// memory as under memory pressure. A call resets the wait, so the release never lands amid
// start-up work. No timer is left after it.
#pragma once

#include <functional>

typedef struct _GCancellable GCancellable;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace hallmere::shell {

inline constexpr unsigned kQuietSeconds = 5;

// Points the context at the web process library built beside the program (its folder
// "web-extensions", or QV_WEB_EXTENSIONS). Before the first page loads.
void load_web_extension(WebKitWebContext* context);

class Settle {
 public:
  Settle() = default;
  Settle(const Settle&) = delete;
  Settle& operator=(const Settle&) = delete;
  ~Settle();

  // A window's page finished loading; `view` is one of the process's pages.
  void loaded(WebKitWebView* view, bool all_loaded);
  // A page called the program: start-up is not quiet yet.
  void called();
  // Told once when the release was asked and answered (true when the web process released).
  void on_released(std::function<void(bool)> done) { done_ = std::move(done); }

 private:
  void wait();
  void release();

  WebKitWebView* view_ = nullptr;
  unsigned timer_ = 0;
  GCancellable* answer_ = nullptr;  // the release's answer, still to come
  bool asked_ = false;
  std::function<void(bool)> done_;
};

}  // namespace hallmere::shell
