/*
 * Carries out the desktop interfaces through GIO, GLib and libnotify. Each call gives an empty
 * result on success, else an error text: the library's own message when it set one, or a fixed
 * line. Launching goes through a desktop entry or a plain command.
 */
#include "app/shell/services.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <libnotify/notify.h>

#include <mutex>
#include <string>
#include <vector>

namespace hallmere::shell {

namespace {
constexpr const char* kAppName = "Quillon";
constexpr const char* kDesktopEntry = "com.quillonhq.desktop";
}  // namespace

std::expected<void, std::string> BrowserOpener::open(std::string_view address) {
  // The C call needs a terminating null, which a string_view does not promise.
  std::string text(address);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) return {};
  std::string message = error ? error->message : "no program opens that address";
  if (error) g_error_free(error);
  return std::unexpected(message);
}

std::expected<void, std::string> BrowserOpener::launch(const desktop::Launch& program) {
  GError* error = nullptr;
  bool started = false;
  // The entry wins when both are given. With neither, started stays false and error null, so the
  // caller gets "nothing to start".
  if (!program.entry.empty()) {
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(program.entry.c_str());
    if (!info) return std::unexpected("the desktop entry " + program.entry.string() + " cannot be started");
    started = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    g_object_unref(info);
  } else if (!program.command.empty()) {
    // The array borrows the words of program.command, which outlive the call; GLib takes mutable
    // pointers and finds the end by the null.
    std::vector<char*> argv;
    for (const auto& word : program.command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // Not told to keep the child: GLib lets it go, so nothing here waits for it or reaps it.
    started = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error);
  }
  if (started) return {};
  std::string message = error ? error->message : "nothing to start";
  if (error) g_error_free(error);
  return std::unexpected(message);
}

std::expected<void, std::string> DesktopNotifier::notify(std::string_view title, std::string_view body) {
  static std::once_flag started;
  // Calls may come from several threads: the first starts libnotify while others wait for it, and
  // later ones skip this.
  std::call_once(started, [] { notify_init(kAppName); });
  std::string heading(title);
  std::string text(body);
  NotifyNotification* note = notify_notification_new(heading.c_str(), text.c_str(), nullptr);
  notify_notification_set_hint_string(note, "desktop-entry", kDesktopEntry);
  GError* error = nullptr;
  bool shown = notify_notification_show(note, &error);
  g_object_unref(note);
  if (shown) return {};
  // The message is copied before the error that holds it is freed.
  std::string message = error ? error->message : "the notification service did not answer";
  if (error) g_error_free(error);
  return std::unexpected(message);
}

}  // namespace hallmere::shell
