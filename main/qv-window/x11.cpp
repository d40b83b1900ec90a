#include "main/qv-window/x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace qv_window::x11 {

namespace {

// One property of a window as a list of items of its format (8, 16 or 32 bits, the last held
// in longs, as Xlib gives it).
struct Property {
  Atom type = None;
  int format = 0;
  std::vector<unsigned char> bytes;
  unsigned long items = 0;
};

std::optional<Property> property(::Display* display, Window window, Atom name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // Long enough for the longest title or window list that matters here (4 MB).
  if (XGetWindowProperty(display, window, name, 0, 1 << 20, False, type, &actual, &format, &items, &after, &data) != Success)
    return std::nullopt;
  if (!data || actual == None) {
    if (data) XFree(data);
    return std::nullopt;
  }
  Property out{actual, format, {}, items};
  const std::size_t size = format == 32 ? items * sizeof(long) : items * static_cast<std::size_t>(format / 8);
  out.bytes.assign(data, data + size);
  XFree(data);
  return out;
}

std::vector<Window> windows(const Property& p) {
  if (p.format != 32) return {};
  const auto* ids = reinterpret_cast<const long*>(p.bytes.data());
  return std::vector<Window>(ids, ids + p.items);
}

// A window that vanished while being asked about makes Xlib report an error; its answers then
// count as absent instead of ending the program.
int ignore_errors(::Display*, XErrorEvent*) { return 0; }

}  // namespace

struct Display::Impl {
  ::Display* display = nullptr;
  Window root = None;
  Atom active, stacking, pid, cardinal, name, utf8, frame;

  std::optional<Window> active_window() {
    auto named = property(display, root, active, XA_WINDOW);
    if (!named) return std::nullopt;
    auto ids = windows(*named);
    if (ids.empty() || ids.front() == None) return std::nullopt;
    return ids.front();
  }

  pid_t pid_of(Window window) {
    auto p = property(display, window, pid, XA_CARDINAL);
    if (!p || p->format != 32 || p->items < 1) return 0;
    return static_cast<pid_t>(*reinterpret_cast<const long*>(p->bytes.data()));
  }

  TopLevel describe(Window window) {
    TopLevel top;
    top.pid = pid_of(window);
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
      if (hint.res_class) top.wm_class = hint.res_class;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    if (auto title = property(display, window, name, utf8))
      top.title.assign(title->bytes.begin(), title->bytes.end());
    else if (auto old = property(display, window, XA_WM_NAME, AnyPropertyType))
      top.title.assign(old->bytes.begin(), old->bytes.end());
    XWindowAttributes attributes{};
    Window child = None;
    int x = 0, y = 0;
    if (XGetWindowAttributes(display, window, &attributes) &&
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) {
      top.inside = {x, y, attributes.width, attributes.height};
      top.outside = top.inside;
      if (auto f = property(display, window, frame, XA_CARDINAL); f && f->format == 32 && f->items == 4) {
        const auto* e = reinterpret_cast<const long*>(f->bytes.data());  // left, right, top, bottom
        top.outside = {x - static_cast<int>(e[0]), y - static_cast<int>(e[2]),
                       attributes.width + static_cast<int>(e[0] + e[1]), attributes.height + static_cast<int>(e[2] + e[3])};
      }
    }
    return top;
  }
};

std::unique_ptr<Display> Display::open() {
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  XSetErrorHandler(ignore_errors);
  auto impl = std::make_unique<Impl>();
  impl->display = display;
  impl->root = DefaultRootWindow(display);
  impl->active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  impl->stacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
  impl->pid = XInternAtom(display, "_NET_WM_PID", False);
  impl->name = XInternAtom(display, "_NET_WM_NAME", False);
  impl->utf8 = XInternAtom(display, "UTF8_STRING", False);
  impl->frame = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  return std::unique_ptr<Display>(new Display(std::move(impl)));
}

Display::Display(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Display::~Display() { XCloseDisplay(impl_->display); }

std::optional<TopLevel> Display::active() {
  auto window = impl_->active_window();
  if (!window) return std::nullopt;
  return impl_->describe(*window);
}

std::optional<TopLevel> Display::topmost_of(pid_t pid) {
  auto list = property(impl_->display, impl_->root, impl_->stacking, XA_WINDOW);
  if (!list) return std::nullopt;
  auto ids = windows(*list);
  // Bottom to top: the last of them is in front.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it)
    if (impl_->pid_of(*it) == pid) return impl_->describe(*it);
  return std::nullopt;
}

}  // namespace qv_window::x11
