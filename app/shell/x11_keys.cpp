#include "app/shell/x11_keys.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace hallmere::shell {

namespace {

constexpr std::string_view kNoDisplay = "there is no X display to take keys on";
constexpr std::string_view kNoSuchKey = "the keyboard has no key {}";

struct Named {
  std::string_view name;
  KeySym sym;
};
constexpr Named kNamedKeys[] = {
    {"space", XK_space},         {"enter", XK_Return},          {"tab", XK_Tab},
    {"escape", XK_Escape},       {"backspace", XK_BackSpace},   {"delete", XK_Delete},
    {"insert", XK_Insert},       {"home", XK_Home},             {"end", XK_End},
    {"pageup", XK_Prior},        {"pagedown", XK_Next},         {"up", XK_Up},
    {"down", XK_Down},           {"left", XK_Left},             {"right", XK_Right},
    {"minus", XK_minus},         {"equal", XK_equal},           {"plus", XK_plus},
    {"bracketleft", XK_bracketleft}, {"bracketright", XK_bracketright}, {"backslash", XK_backslash},
    {"semicolon", XK_semicolon}, {"quote", XK_apostrophe},      {"backquote", XK_grave},
    {"comma", XK_comma},         {"period", XK_period},         {"slash", XK_slash},
};

}  // namespace

unsigned long key_symbol(std::string_view key) {
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') return XK_a + (key[0] - 'a');
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return XK_0 + (key[0] - '0');
  if (key.size() == 7 && key.starts_with("numpad")) return XK_KP_0 + (key[6] - '0');
  if (key.size() >= 2 && key[0] == 'f' && key[1] >= '1' && key[1] <= '9') {
    int n = 0;
    for (char c : key.substr(1)) n = n * 10 + (c - '0');
    return XK_F1 + (n - 1);
  }
  for (const auto& named : kNamedKeys)
    if (named.name == key) return named.sym;
  return NoSymbol;
}

namespace {

unsigned modifier_mask(unsigned modifiers) {
  unsigned mask = 0;
  if (modifiers & shortcut::shift) mask |= ShiftMask;
  if (modifiers & shortcut::control) mask |= ControlMask;
  if (modifiers & shortcut::alt) mask |= Mod1Mask;
  if (modifiers & shortcut::super) mask |= Mod4Mask;
  return mask;
}

constexpr unsigned kModifierMasks = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// X errors come to one handler for the whole process (GTK has its own). While a grab waits for
// its answer, errors of our connection are noted here and every other error goes on to the
// handler that was there before.
::Display* trapping = nullptr;
int trapped = 0;
XErrorHandler previous_handler = nullptr;

int note_error(::Display* display, XErrorEvent* error) {
  if (display == trapping) {
    if (trapped == 0) trapped = error->error_code;
    return 0;
  }
  return previous_handler ? previous_handler(display, error) : 0;
}

}  // namespace

struct X11Keys::Connection {
  struct Taken {
    shortcut::Combo combo;
    KeyCode code;
    unsigned mask;
  };
  ::Display* display = nullptr;
  Window root = 0;
  unsigned num_lock = Mod2Mask;
  Handler handler;
  std::vector<Taken> taken;
  std::optional<Taken> held;  // the combination whose key is down

  // The combination with each state of Caps Lock and Num Lock, which would otherwise make the
  // key a different combination to the X server.
  std::vector<unsigned> lock_variants(unsigned mask) const {
    return {mask, mask | LockMask, mask | num_lock, mask | LockMask | num_lock};
  }

  void ungrab(const Taken& t) {
    for (unsigned m : lock_variants(t.mask)) XUngrabKey(display, t.code, m, root);
  }
};

X11Keys::X11Keys(Handler handler) : connection_(std::make_unique<Connection>()) {
  auto& c = *connection_;
  c.handler = std::move(handler);
  c.display = XOpenDisplay(nullptr);
  if (!c.display) return;
  c.root = DefaultRootWindow(c.display);
  // Held keys repeat as presses alone, not as release and press pairs, so a held talk key is
  // never mistaken for a tap.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(c.display, True, &supported);
  if (unsigned mask = XkbKeysymToModifiers(c.display, XK_Num_Lock)) c.num_lock = mask;
}

X11Keys::~X11Keys() {
  if (connection_->display) XCloseDisplay(connection_->display);
}

std::expected<void, std::string> X11Keys::grab(const shortcut::Combo& combo) {
  auto& c = *connection_;
  if (!c.display) return std::unexpected(std::string(kNoDisplay));
  KeySym sym = key_symbol(combo.key);
  KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(c.display, sym);
  if (code == 0) return std::unexpected(fmt::format(fmt::runtime(kNoSuchKey), combo.key));
  Connection::Taken entry{combo, code, modifier_mask(combo.modifiers)};

  trapping = c.display;
  trapped = 0;
  previous_handler = XSetErrorHandler(note_error);
  for (unsigned m : c.lock_variants(entry.mask)) XGrabKey(c.display, code, m, c.root, False, GrabModeAsync, GrabModeAsync);
  XSync(c.display, False);
  int refused = trapped;
  if (refused) {
    // Some variants may have been taken before the refusal: give them all back.
    c.ungrab(entry);
    XSync(c.display, False);
  }
  XSetErrorHandler(previous_handler);
  trapping = nullptr;

  if (refused) {
    char text[256] = {};
    XGetErrorText(c.display, refused, text, sizeof text);
    return std::unexpected(std::string(text));
  }
  c.taken.push_back(entry);
  return {};
}

void X11Keys::release(const shortcut::Combo& combo) {
  auto& c = *connection_;
  if (!c.display) return;
  auto found = std::find_if(c.taken.begin(), c.taken.end(), [&](const auto& t) { return t.combo == combo; });
  if (found == c.taken.end()) return;
  c.ungrab(*found);
  XSync(c.display, False);
  if (c.held && c.held->combo == combo) c.held.reset();
  c.taken.erase(found);
}

int X11Keys::fd() const { return connection_->display ? ConnectionNumber(connection_->display) : -1; }

void X11Keys::dispatch() {
  auto& c = *connection_;
  if (!c.display) return;
  while (XPending(c.display) > 0) {
    XEvent event;
    XNextEvent(c.display, &event);
    if (event.type == KeyPress) {
      if (c.held) continue;  // auto-repeat of the held key, or another key while it is held
      auto& key = event.xkey;
      auto found = std::find_if(c.taken.begin(), c.taken.end(), [&](const auto& t) {
        return t.code == key.keycode && t.mask == (key.state & kModifierMasks);
      });
      if (found == c.taken.end()) continue;
      c.held = *found;
      c.handler(found->combo, true, static_cast<std::uint32_t>(key.time));
    } else if (event.type == KeyRelease) {
      if (!c.held || c.held->code != event.xkey.keycode) continue;
      auto combo = c.held->combo;
      c.held.reset();
      c.handler(combo, false, static_cast<std::uint32_t>(event.xkey.time));
    }
  }
}

}  // namespace hallmere::shell
