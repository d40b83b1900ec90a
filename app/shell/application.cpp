#include "app/shell/application.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/process/child.hpp"
#include "app/run.hpp"
#include "app/shell/gtk_panel.hpp"
#include "app/shell/indicator_tray.hpp"
#include "app/shell/services.hpp"
#include "app/shell/x11_keys.hpp"
#include "app/shortcut/shortcut.hpp"
#include "common/folders.hpp"

namespace hallmere::shell {

namespace {

constexpr std::string_view kWebFolder = "webkit";
constexpr std::string_view kTrayFolder = "tray";

struct Program {
  Options options;
  BrowserOpener opener;
  DesktopNotifier notifier;
  std::unique_ptr<GtkDesktop> desktop;
  std::unique_ptr<GtkPanel> panel;
  std::unique_ptr<X11Keys> keys;
  guint keys_source = 0;
  std::unique_ptr<IndicatorTray> tray;
  std::unique_ptr<App> app;
  bool activated = false;
};

GApplication* running = nullptr;
std::optional<std::filesystem::path> restart_program;  // set by restart_into

// The talk key's connection has events waiting.
gboolean on_keys(gint, GIOCondition, gpointer data) {
  static_cast<X11Keys*>(data)->dispatch();
  return G_SOURCE_CONTINUE;
}

[[noreturn]] void stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

void on_startup(GApplication* application, gpointer data) {
  auto* program = static_cast<Program*>(data);
  // Windows are hidden, never destroyed, so the program keeps running with none on screen.
  g_application_hold(application);

  auto folder = common::folders::data_dir();
  if (!folder) stop("Quillon could not find its data folder: " + folder.error());
  auto web = *folder / kWebFolder;
  if (auto made = common::folders::make_private(web); !made) stop("Quillon could not make its data folder: " + made.error());

  PageSource pages = program->options.pages;
  if (!pages) pages = [](std::string_view path) { return assets::serve(assets::page(), path); };
  program->desktop = std::make_unique<GtkDesktop>(web, std::move(pages));
  if (program->options.popup_origin) program->desktop->allow_popups_from(*program->options.popup_origin);
  program->panel = std::make_unique<GtkPanel>(*program->desktop);
  program->keys = std::make_unique<X11Keys>([program](const shortcut::Combo& combo, bool pressed, std::uint32_t time) {
    shortcut::on_shortcut(*program->app, combo, pressed, time);
  });
  if (int fd = program->keys->fd(); fd >= 0) program->keys_source = g_unix_fd_add(fd, G_IO_IN, on_keys, program->keys.get());
  program->tray = std::make_unique<IndicatorTray>(*folder / kTrayFolder, program->options.app_id);
  desktop::Ports ports{*program->desktop, *program->desktop,
                       program->options.opener ? *program->options.opener : program->opener,
                       program->options.notifier ? *program->options.notifier : program->notifier,
                       *program->desktop, *program->keys, *program->tray, *program->panel};
  program->app = std::make_unique<App>(ports);
  App& app = *program->app;
  program->desktop->attach(app);

  run::manage_states(app);
  run::register_commands(app.commands());
  if (auto done = run::start_up(app, run::start_up_steps()); !done) stop(done.error());
  if (program->options.ready) program->options.ready(app, *program->desktop);
}

// Launching the program again (from the desktop's launcher or a second `hallmere`).
void on_activate(GApplication*, gpointer data) {
  auto* program = static_cast<Program*>(data);
  if (program->activated) run::on_reopen(*program->app);
  program->activated = true;
}

// Links handed over by a launch with arguments ("hallmere quillon://auth/callback?...").
void on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
  auto* program = static_cast<Program*>(data);
  std::vector<std::string> links;
  for (gint i = 0; i < count; ++i) {
    char* uri = g_file_get_uri(files[i]);
    links.emplace_back(uri);
    g_free(uri);
  }
  program->app->open_links(links);
}

}  // namespace

int run(int argc, char** argv, Options options) {
  // Windows must stay above others and be placed where the quick bar left them, which only
  // X11 allows; Wayland desktops run the program through XWayland.
  gdk_set_allowed_backends("x11");
  // WebKit's DMA-BUF renderer keeps a second set of buffers per page; the shared-memory one draws
  // the same pages (WebGL included) in about 80 MB less for the two windows.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  // The window class and the desktop entry share one name, so launchers match the windows.
  g_set_prgname(options.app_id.c_str());
  // GDK would write the class with a capital first letter; the desktop entry's StartupWMClass and
  // the front-window reader's own-program check both expect the id as it is.
  gdk_set_program_class(options.app_id.c_str());
  Program program;
  program.options = std::move(options);
  GtkApplication* application =
      gtk_application_new(program.options.app_id.c_str(), G_APPLICATION_HANDLES_OPEN);
  running = G_APPLICATION(application);
  g_signal_connect(application, "startup", G_CALLBACK(on_startup), &program);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &program);
  g_signal_connect(application, "open", G_CALLBACK(on_open), &program);
  int status = g_application_run(G_APPLICATION(application), argc, argv);
  running = nullptr;
  program.app.reset();
  program.tray.reset();
  if (program.keys_source) g_source_remove(program.keys_source);
  program.keys.reset();
  program.panel.reset();
  program.desktop.reset();
  g_object_unref(application);
  if (auto next = std::exchange(restart_program, std::nullopt)) {
    auto failure = process::replace(next->string());
    std::fprintf(stderr, "Quillon could not start %s again: %s\n", next->c_str(), failure.c_str());
    return 1;
  }
  return status;
}

void quit() {
  if (running) g_application_quit(running);
}

void restart_into(std::filesystem::path program) {
  restart_program = std::move(program);
  quit();
}

}  // namespace hallmere::shell
