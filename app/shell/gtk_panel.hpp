// The quick bar's panel on GTK 3 and X11: a window of GtkDesktop made a floating utility panel,
// its geometry read from GDK and XRandR (monitors named by their outputs), and the keyboard
// taken and given back through the window manager's active-window requests. Main thread only.
#pragma once

#include "app/desktop.hpp"
#include "app/shell/gtk_desktop.hpp"

namespace hallmere::shell {

class GtkPanel final : public desktop::Panel {
 public:
  explicit GtkPanel(GtkDesktop& desktop) : desktop_(desktop) {}

  std::expected<void, std::string> make_panel(std::string_view label) override;
  std::vector<desktop::Monitor> monitors() const override;
  std::optional<desktop::Monitor> primary_monitor() const override;
  std::optional<desktop::Monitor> current_monitor(std::string_view label) const override;
  std::optional<std::array<std::int32_t, 2>> pointer() const override;
  std::optional<double> scale(std::string_view label) const override;
  std::optional<std::array<std::int32_t, 2>> outer_position(std::string_view label) const override;
  std::expected<void, std::string> set_frame(std::string_view label, double x, double y, double width, double height) override;
  void keep_active() override;
  std::expected<void, std::string> take_key(std::string_view label, std::uint32_t time) override;
  void drop_key(std::string_view label) override;
  bool has_key(std::string_view label) const override;
  void activate_kept() override;
  void later(std::chrono::milliseconds delay, std::function<void()> task) override;

 private:
  GtkDesktop& desktop_;
  unsigned long kept_ = 0;  // the X window that was active when the talk key went down
};

}  // namespace hallmere::shell
