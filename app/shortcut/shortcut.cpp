/*
 * Links global key events and the "main" window to the rest of the program, keeping no state: the
 * talk key is read from the settings and parsed again at every event.
 */
#include "app/shortcut/shortcut.hpp"

#include "app/app.hpp"
#include "app/pip/panel.hpp"
#include "app/settings.hpp"

namespace hallmere::shortcut {

void on_shortcut(App& app, const Combo& fired, bool pressed, std::uint32_t time) {
  auto talk_key = parse(settings::current(app).talk_key);
  if (talk_key && *talk_key == fired) pip::on_key(app, pressed, time);
}

void show_main(App& app) {
  auto& windows = app.windows();
  if (!windows.exists("main")) return;
  for (auto op : {desktop::WindowOp::unminimize, desktop::WindowOp::show, desktop::WindowOp::focus})
    (void)windows.apply("main", op);
}

}  // namespace hallmere::shortcut
