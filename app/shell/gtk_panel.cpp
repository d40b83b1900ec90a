#include "app/shell/gtk_panel.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>

#include "app/shell/main_thread.hpp"

namespace hallmere::shell {

namespace {

constexpr std::string_view kNoWindow = "There is no window {}.";
constexpr char kActiveWindow[] = "_NET_ACTIVE_WINDOW";
// The window manager is asked as a pager would: the request is the user's own, made through
// this program, and must not be held back as a program stealing the focus.
constexpr long kFromPager = 2;

std::string no_window(std::string_view label) {
  std::string text(kNoWindow);
  return text.replace(text.find("{}"), 2, label);
}

std::array<std::int32_t, 2> scaled(int x, int y, int scale) { return {x * scale, y * scale}; }

// The name of a monitor's XRandR output ("HDMI-1"), empty when it has none.
std::string output_name(GdkMonitor* monitor) {
  GdkDisplay* display = gdk_monitor_get_display(monitor);
  if (!GDK_IS_X11_DISPLAY(display)) return {};
  XID output = gdk_x11_monitor_get_output(monitor);
  if (!output) return {};
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(xdisplay, DefaultRootWindow(xdisplay));
  if (!resources) return {};
  std::string name;
  gdk_x11_display_error_trap_push(display);
  if (XRROutputInfo* info = XRRGetOutputInfo(xdisplay, resources, output)) {
    name.assign(info->name, static_cast<std::size_t>(info->nameLen));
    XRRFreeOutputInfo(info);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  XRRFreeScreenResources(resources);
  return name;
}

desktop::Monitor monitor_of(GdkMonitor* monitor) {
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle whole, work;
  gdk_monitor_get_geometry(monitor, &whole);
  gdk_monitor_get_workarea(monitor, &work);
  return desktop::Monitor{
      .name = output_name(monitor),
      .origin = scaled(whole.x, whole.y, scale),
      .size = scaled(whole.width, whole.height, scale),
      .work_origin = scaled(work.x, work.y, scale),
      .work_size = scaled(work.width, work.height, scale),
      .scale = static_cast<double>(scale),
  };
}

// Whether X server time `a` is later than `b`: the times wrap around after 49.7 days.
bool later_than(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

GtkWindow* window_of(const GtkDesktop& desktop, std::string_view label) {
  WebKitWebView* view = desktop.view(label);
  return view ? GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))) : nullptr;
}

}  // namespace

std::expected<void, std::string> GtkPanel::make_panel(std::string_view label) {
  QV_ASSERT_MAIN_THREAD();
  GtkWindow* window = window_of(desktop_, label);
  if (!window) return std::unexpected(no_window(label));
  // Set before the window is first shown: the window manager reads them when it maps it.
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
  // GTK 3 does not shrink a window that is not resizable when it is asked to: the panel would
  // keep the card's size after it rests on its bubble. Without a frame it has no edge the user
  // could resize it by, and each request of its size fixes it for the window manager.
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_decorated(window, FALSE);
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window))))
    gtk_widget_set_visual(GTK_WIDGET(window), visual);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_stick(window);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_set_accept_focus(window, FALSE);
  gtk_window_set_focus_on_map(window, FALSE);
  return {};
}

std::vector<desktop::Monitor> GtkPanel::monitors() const {
  QV_ASSERT_MAIN_THREAD();
  std::vector<desktop::Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) out.push_back(monitor_of(monitor));
  return out;
}

std::optional<desktop::Monitor> GtkPanel::primary_monitor() const {
  QV_ASSERT_MAIN_THREAD();
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor) return std::nullopt;
  return monitor_of(monitor);
}

std::optional<desktop::Monitor> GtkPanel::current_monitor(std::string_view label) const {
  QV_ASSERT_MAIN_THREAD();
  GtkWindow* window = window_of(desktop_, label);
  GdkWindow* native = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  if (!native) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(native), native);
  if (!monitor) return std::nullopt;
  return monitor_of(monitor);
}

std::optional<std::array<std::int32_t, 2>> GtkPanel::pointer() const {
  QV_ASSERT_MAIN_THREAD();
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!device) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(device, nullptr, &x, &y);
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  return scaled(x, y, primary ? gdk_monitor_get_scale_factor(primary) : 1);
}

std::optional<double> GtkPanel::scale(std::string_view label) const {
  QV_ASSERT_MAIN_THREAD();
  GtkWindow* window = window_of(desktop_, label);
  if (!window) return std::nullopt;
  return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window)));
}

std::optional<std::array<std::int32_t, 2>> GtkPanel::outer_position(std::string_view label) const {
  QV_ASSERT_MAIN_THREAD();
  GtkWindow* window = window_of(desktop_, label);
  if (!window) return std::nullopt;
  int x = 0, y = 0;
  gtk_window_get_position(window, &x, &y);
  return scaled(x, y, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
}

std::expected<void, std::string> GtkPanel::set_frame(std::string_view label, double x, double y, double width, double height) {
  QV_ASSERT_MAIN_THREAD();
  GtkWindow* window = window_of(desktop_, label);
  if (!window) return std::unexpected(no_window(label));
  int left = static_cast<int>(std::lround(x));
  int top = static_cast<int>(std::lround(y));
  int w = std::max(1, static_cast<int>(std::ceil(width)));
  int h = std::max(1, static_cast<int>(std::ceil(height)));
  // The window cannot be resized by the user, so it takes its page's requested size: that
  // request is what shrinks it again.
  gtk_widget_set_size_request(gtk_bin_get_child(GTK_BIN(window)), w, h);
  // GTK moves a shown window at once but resizes it only when it next lays out, and a hidden
  // one not until it is shown: a panel shrinking back onto a bubble at the bottom of the screen
  // would meanwhile reach below it, and stay so while hidden. The window manager gets place and
  // size in one request instead, after the fixed size GTK itself gives it at that layout (a
  // window manager holds a window to the old one otherwise).
  if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window))) {
    GdkGeometry fixed{};
    fixed.min_width = fixed.max_width = w;
    fixed.min_height = fixed.max_height = h;
    gdk_window_set_geometry_hints(native, &fixed, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gdk_window_move_resize(native, left, top, w, h);
  }
  // GTK's own record of the window then asks for the same.
  gtk_window_resize(window, w, h);
  gtk_window_move(window, left, top);
  return {};
}

void GtkPanel::keep_active() {
  QV_ASSERT_MAIN_THREAD();
  kept_ = 0;
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  int got = XGetWindowProperty(xdisplay, DefaultRootWindow(xdisplay), gdk_x11_get_xatom_by_name_for_display(display, kActiveWindow),
                               0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
  gdk_x11_display_error_trap_pop_ignored(display);
  if (got == Success && type == XA_WINDOW && format == 32 && count == 1 && data)
    kept_ = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
}

std::expected<void, std::string> GtkPanel::take_key(std::string_view label, std::uint32_t time) {
  QV_ASSERT_MAIN_THREAD();
  GtkWindow* window = window_of(desktop_, label);
  if (!window) return std::unexpected(no_window(label));
  gtk_window_set_accept_focus(window, TRUE);
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  std::uint32_t newest = time;
  if (GDK_IS_X11_DISPLAY(display)) {
    std::uint32_t seen = gdk_x11_display_get_user_time(display);
    if (newest == 0 || later_than(seen, newest)) newest = seen;
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (newest == 0 && native) newest = gdk_x11_get_server_time(native);
  }
  gtk_window_present_with_time(window, newest);
  return {};
}

void GtkPanel::drop_key(std::string_view label) {
  QV_ASSERT_MAIN_THREAD();
  if (GtkWindow* window = window_of(desktop_, label)) gtk_window_set_accept_focus(window, FALSE);
}

bool GtkPanel::has_key(std::string_view label) const {
  QV_ASSERT_MAIN_THREAD();
  GtkWindow* window = window_of(desktop_, label);
  return window && gtk_window_is_active(window);
}

void GtkPanel::activate_kept() {
  QV_ASSERT_MAIN_THREAD();
  GdkDisplay* display = gdk_display_get_default();
  if (!kept_ || !display || !GDK_IS_X11_DISPLAY(display)) return;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  // The window may have closed since the talk key went down.
  gdk_x11_display_error_trap_push(display);
  XWindowAttributes attributes;
  bool exists = XGetWindowAttributes(xdisplay, kept_, &attributes) != 0;
  if (gdk_x11_display_error_trap_pop(display) != 0 || !exists || attributes.map_state != IsViewable) return;
  if (!gdk_x11_screen_supports_net_wm_hint(gdk_display_get_default_screen(display),
                                           gdk_atom_intern_static_string(kActiveWindow))) {
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(xdisplay, kept_, RevertToParent, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(display);
    return;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = kept_;
  event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, kActiveWindow);
  event.xclient.format = 32;
  event.xclient.data.l[0] = kFromPager;
  event.xclient.data.l[1] = gdk_x11_display_get_user_time(display);
  XSendEvent(xdisplay, DefaultRootWindow(xdisplay), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(xdisplay);
}

void GtkPanel::later(std::chrono::milliseconds delay, std::function<void()> task) {
  auto* held = new std::function<void()>(std::move(task));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace hallmere::shell
