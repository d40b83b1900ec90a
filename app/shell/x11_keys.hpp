// The global-shortcut facility on X11: key combinations grabbed on the root window over a
// connection of our own, their presses and releases handed to a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop.hpp"

namespace hallmere::shell {

// The X key symbol (GDK's key value too) of one of the program's key names (see
// shortcut::parse); 0 (NoSymbol) when none.
unsigned long key_symbol(std::string_view key);

class X11Keys : public desktop::Keys {
 public:
  // `time` is the X server time of the press or release.
  using Handler = std::function<void(const shortcut::Combo& combo, bool pressed, std::uint32_t time)>;

  // Opens its own connection to the display named by DISPLAY. Without one every grab fails.
  explicit X11Keys(Handler handler);
  ~X11Keys() override;
  X11Keys(const X11Keys&) = delete;
  X11Keys& operator=(const X11Keys&) = delete;

  // Takes the combination with every Caps Lock and Num Lock state. A grab the X server refuses
  // (another client, often the window manager, holds the key) arrives as an error after a round
  // trip: it is waited for, and the combination is then not taken at all.
  std::expected<void, std::string> grab(const shortcut::Combo& combo) override;
  void release(const shortcut::Combo& combo) override;

  // The connection's file descriptor (-1 without a display): readable when events wait.
  int fd() const;
  // Handles every event that waits: a press of a taken combination calls the handler once (the
  // key's auto-repeat is ignored until it is released), its release calls it again, matched by
  // the key alone since the modifier may be let go first.
  void dispatch();

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace hallmere::shell
