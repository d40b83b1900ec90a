// The real desktop: GTK windows with WebKitGTK views that share one web context, one persistent
// website data store (under the data folder) and, where WebKit allows it, one web process. The
// page is served under the program's own scheme; calls arrive through the injected script's
// message handler. Everything here runs on the main thread except post(). Each concern of the
// views has a file of its own beside this one: page_scheme, page_calls, navigation, popups,
// web_permissions, page_downloads, gtk_windows (the windows and their operations).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop.hpp"
#include "app/shell/page_scheme.hpp"
#include "app/shell/settle.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace hallmere {
class App;
}

namespace hallmere::shell {

class GtkDesktop final : public desktop::Loop, public desktop::Windows, public desktop::FolderPicker {
 public:
  GtkDesktop(const std::filesystem::path& web_data, PageSource pages);
  ~GtkDesktop() override;
  GtkDesktop(const GtkDesktop&) = delete;
  GtkDesktop& operator=(const GtkDesktop&) = delete;

  // The program whose commands, guard and window events the windows use. Before build().
  void attach(App& app) { app_ = &app; }
  // A further origin whose pages open as popup windows (see links::new_window). Before build().
  void allow_popups_from(std::string origin) { popup_origin_ = std::move(origin); }

  void post(std::function<void()> task) override;
  void quit() override;
  void restart(const std::filesystem::path& program) override;
  bool on_main_thread() const override;

  std::expected<void, std::string> build(const context::Window& entry) override;
  std::vector<std::string> labels() const override;
  bool exists(std::string_view label) const override;
  bool visible(std::string_view label) const override;
  std::expected<void, std::string> apply(std::string_view label, desktop::WindowOp op) override;
  std::expected<void, std::string> set_theme(std::string_view label, std::optional<std::string> theme) override;
  void deliver(std::string_view label, const std::string& message) override;

  void pick_folder(std::string_view title, std::function<void(std::optional<std::string>)> done) override;

  WebKitWebView* view(std::string_view label) const;  // for tests and the benchmark
  // Told once when the web process was asked to release start-up's memory (see settle.hpp).
  void on_released(std::function<void(bool)> done) { settle_.on_released(std::move(done)); }

  struct Window;

 private:
  Window* find(std::string_view label) const;
  void finished(WebKitWebView* view);

  App* app_ = nullptr;
  PageSource pages_;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::unique_ptr<Window>> windows_;
  std::optional<std::string> popup_origin_;
  std::optional<bool> system_dark_;  // the theme the desktop chose, kept to go back to it
  Settle settle_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);  // until the desktop goes
};

}  // namespace hallmere::shell
