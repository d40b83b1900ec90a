/*
 * Builds a top-level GTK window around a view that already exists, and turns the window's close
 * and move signals into window events for the program. make_window stores the window in its record
 * and passes that record to the signals, so it must stay at its address while they can fire. The
 * later operations find the record by label and answer an unknown label with an error, except the
 * folder dialog, which takes no label and gives its result later through a callback.
 */
#include "app/shell/gtk_windows.hpp"

#include "app/app.hpp"
#include "app/run.hpp"
#include "app/shell/file_drops.hpp"
#include "app/shell/main_thread.hpp"

namespace hallmere::shell {

namespace {

// The program's result is GTK's answer: TRUE keeps the window, FALSE lets GTK go on to its
// default, which destroys it.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* win = static_cast<GtkDesktop::Window*>(data);
  return run::on_window_event(app_of(win->view), win->label, run::WindowEvent::close_requested);
}

// GTK sends this for a resize as well as a move, so the last position is kept and compared: a
// resize that stays at 100,50 reports nothing, while a change to 120,50 is stored first and then
// reported.
gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* win = static_cast<GtkDesktop::Window*>(data);
  if (event->x != win->x || event->y != win->y) {
    win->x = event->x;
    win->y = event->y;
    run::on_window_event(app_of(win->view), win->label, run::WindowEvent::moved);
  }
  return FALSE;
}

void make_transparent(GtkWindow* window, WebKitWebView* view) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  // The visual has to be set before the window is realized. A screen without an alpha visual gives
  // null, and the window keeps its default one.
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

}  // namespace

void make_window(GtkDesktop::Window* win, const context::Window& entry, App* app) {
  win->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(win->window, entry.title.c_str());
  gtk_window_set_default_size(win->window, entry.width, entry.height);
  // A minimum counts only when both sides are given; one alone is ignored.
  if (entry.min_width && entry.min_height) {
    GdkGeometry hints{};
    hints.min_width = *entry.min_width;
    hints.min_height = *entry.min_height;
    gtk_window_set_geometry_hints(win->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(win->window, entry.resizable);
  gtk_window_set_decorated(win->window, entry.decorations);
  gtk_window_set_keep_above(win->window, entry.always_on_top);
  if (entry.all_workspaces) gtk_window_stick(win->window);
  gtk_window_set_skip_taskbar_hint(win->window, entry.skip_taskbar);
  gtk_window_set_skip_pager_hint(win->window, entry.skip_taskbar);
  gtk_window_set_accept_focus(win->window, entry.focus);
  gtk_window_set_focus_on_map(win->window, entry.focus);
  if (entry.transparent) make_transparent(win->window, win->view);
  // A window that takes drops itself keeps them away from its page.
  if (entry.drag_drop) gtk_drag_dest_unset(GTK_WIDGET(win->view));
  else if (app) take_file_drags(win->view, *app, entry.label);
  gtk_container_add(GTK_CONTAINER(win->window), GTK_WIDGET(win->view));
  g_signal_connect(win->window, "delete-event", G_CALLBACK(on_delete), win);
  g_signal_connect(win->window, "configure-event", G_CALLBACK(on_configure), win);
}

std::expected<void, std::string> GtkDesktop::apply(std::string_view label, desktop::WindowOp op) {
  QV_ASSERT_MAIN_THREAD();
  auto* win = find(label);
  if (!win) return std::unexpected("There is no window " + std::string(label) + ".");
  GtkWindow* window = win->window;
  switch (op) {
    case desktop::WindowOp::show:
      gtk_widget_show(GTK_WIDGET(window));
      break;
    case desktop::WindowOp::hide:
      gtk_widget_hide(GTK_WIDGET(window));
      break;
    case desktop::WindowOp::unminimize:
      gtk_window_deiconify(window);
      break;
    case desktop::WindowOp::focus:
      gtk_window_present(window);
      break;
    case desktop::WindowOp::start_dragging: {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
      int x = 0;
      int y = 0;
      // The window manager takes over the move and wants root coordinates, so the pointer is read
      // here; button 1 is taken as the one held, since the operation carries no event.
      gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(window, 1, x, y, gtk_get_current_event_time());
      break;
    }
  }
  return {};
}

std::expected<void, std::string> GtkDesktop::set_theme(std::string_view label, std::optional<std::string> theme) {
  QV_ASSERT_MAIN_THREAD();
  if (!find(label)) return std::unexpected("There is no window " + std::string(label) + ".");
  // GTK 3 has one theme variant for the whole program, so the last window's choice holds.
  GtkSettings* settings = gtk_settings_get_default();
  // Read once, before the first write below, because afterwards the setting would return this
  // program's own choice. If it starts as TRUE, "light" writes FALSE, and a later call with no
  // theme writes TRUE again.
  if (!system_dark_) {
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    system_dark_ = dark;
  }
  gboolean dark = theme ? *theme == "dark" : *system_dark_;
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  return {};
}

void GtkDesktop::pick_folder(std::string_view title, std::function<void(std::optional<std::string>)> done) {
  QV_ASSERT_MAIN_THREAD();
  std::string text(title);
  auto* main = find("main");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(text.c_str(), main ? main->window : nullptr,
                                                             GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  // Signal data is a bare pointer, so the callback moves to the heap. The response handler calls
  // it with the folder, or with none on cancel, and then deletes it.
  auto* held = new std::function<void(std::optional<std::string>)>(std::move(done));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer data) {
                     auto* callback = static_cast<std::function<void(std::optional<std::string>)>*>(data);
                     std::optional<std::string> folder;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                         folder = path;
                         g_free(path);
                       }
                     }
                     (*callback)(folder);
                     delete callback;
                     // Drops the reference held since the dialog was made, which kept it alive
                     // until the answer.
                     g_object_unref(d);
                   }),
                   held);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace hallmere::shell
