// The menu-bar tray on Linux: an application indicator (a StatusNotifierItem whose GTK menu is
// exported over DBusMenu), which the desktop's panel shows. The title beside the icon is the
// indicator's label; its title property carries the tooltip text, since indicators have no
// tooltip of their own. Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/desktop.hpp"

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkAccelGroup GtkAccelGroup;
typedef struct _GtkWidget GtkWidget;

namespace hallmere::shell {

class IndicatorTray final : public desktop::Tray {
 public:
  // The panel reads the icon from a file: it is written into `icon_folder` on create. `id`
  // names the item on the session bus.
  IndicatorTray(std::filesystem::path icon_folder, std::string id);
  ~IndicatorTray() override;
  IndicatorTray(const IndicatorTray&) = delete;
  IndicatorTray& operator=(const IndicatorTray&) = delete;

  std::expected<void, std::string> create(std::string_view icon_png, std::string_view tooltip,
                                          std::function<void(const std::string& id)> clicked) override;
  bool exists() const override { return indicator_ != nullptr; }
  std::expected<void, std::string> set_menu(const std::vector<desktop::MenuLine>& lines) override;
  std::expected<void, std::string> set_text(std::string_view id, std::string_view text) override;
  std::expected<void, std::string> set_tooltip(std::string_view text) override;
  std::expected<void, std::string> set_title(std::string_view text) override;

 private:
  GtkWidget* line_widget(const desktop::MenuLine& line);
  GtkWidget* clickable(GtkWidget* item, const std::string& id);

  std::filesystem::path icon_folder_;
  std::string id_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;  // one menu for the item's whole life
  GtkAccelGroup* accelerators_ = nullptr;
  std::map<std::string, GtkWidget*, std::less<>> lines_;  // the current menu's lines by id
  // Clicks arrive from the main loop after the item's own signal; this is what they call, for
  // as long as the tray lives.
  std::shared_ptr<std::function<void(const std::string&)>> clicked_;
};

}  // namespace hallmere::shell
