#include "app/shell/indicator_tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <fmt/format.h>

#include "app/shell/main_thread.hpp"
#include "app/shell/x11_keys.hpp"
#include "app/shortcut/shortcut.hpp"
#include "common/durable.hpp"
#include "common/files.hpp"

namespace hallmere::shell {

namespace {

constexpr std::string_view kIconName = "quillon-tray";
constexpr std::string_view kIconFile = "quillon-tray.png";
constexpr std::string_view kLineKey = "quillon-line";
constexpr std::string_view kIconNotWritten = "the tray's icon could not be written to {}: {}";
constexpr std::string_view kNotMade = "the tray's status item could not be made";
constexpr std::string_view kNoSuchLine = "the tray menu has no line {}";

// One click, carried from the item's signal to the main loop.
struct Click {
  std::weak_ptr<std::function<void(const std::string&)>> handler;
  std::string id;
};

gboolean run_click(gpointer data) {
  auto* click = static_cast<Click*>(data);
  if (auto handler = click->handler.lock()) (*handler)(click->id);
  return G_SOURCE_REMOVE;
}

// The handler may replace the whole menu, so it runs after the item's own signal is over, not
// while the item that fired it is still being used.
void on_activate(GtkMenuItem* item, gpointer data) {
  auto* handler = static_cast<std::shared_ptr<std::function<void(const std::string&)>>*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kLineKey.data()));
  if (!id) return;
  g_idle_add_full(G_PRIORITY_DEFAULT, run_click, new Click{*handler, id},
                  [](gpointer click) { delete static_cast<Click*>(click); });
}

GdkModifierType modifiers_of(unsigned modifiers) {
  unsigned mask = 0;
  if (modifiers & shortcut::shift) mask |= GDK_SHIFT_MASK;
  if (modifiers & shortcut::control) mask |= GDK_CONTROL_MASK;
  if (modifiers & shortcut::alt) mask |= GDK_MOD1_MASK;
  if (modifiers & shortcut::super) mask |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mask);
}

// Shows the accelerator beside the line. The group belongs to no window, so the keys do nothing
// by themselves: the talk key is taken for the whole desktop elsewhere. A text the program
// cannot read leaves the line without one.
void show_accelerator(GtkWidget* item, GtkAccelGroup* group, const std::optional<std::string>& accelerator) {
  if (!accelerator) return;
  auto combo = shortcut::parse(*accelerator);
  if (!combo) return;
  auto key = static_cast<guint>(key_symbol(combo->key));
  if (key == 0) return;
  gtk_widget_add_accelerator(item, "activate", group, key, modifiers_of(combo->modifiers), GTK_ACCEL_VISIBLE);
}

}  // namespace

IndicatorTray::IndicatorTray(std::filesystem::path icon_folder, std::string id)
    : icon_folder_(std::move(icon_folder)), id_(std::move(id)) {}

IndicatorTray::~IndicatorTray() {
  clicked_.reset();
  if (indicator_) g_object_unref(indicator_);
  if (menu_) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
  // Last: the menu's lines still refer to it while they are destroyed.
  if (accelerators_) g_object_unref(accelerators_);
}

std::expected<void, std::string> IndicatorTray::create(std::string_view icon_png, std::string_view tooltip,
                                                       std::function<void(const std::string& id)> clicked) {
  QV_ASSERT_MAIN_THREAD();
  auto icon = icon_folder_ / kIconFile;
  auto there = common::files::read_if_exists(icon);
  if (!there || !*there || **there != icon_png) {
    if (auto written = common::durable::write_atomic(icon, icon_png); !written)
      return std::unexpected(fmt::format(fmt::runtime(kIconNotWritten), icon.string(), written.error()));
  }
  indicator_ = app_indicator_new_with_path(id_.c_str(), kIconName.data(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                           icon_folder_.c_str());
  if (!indicator_) return std::unexpected(std::string(kNotMade));
  clicked_ = std::make_shared<std::function<void(const std::string&)>>(std::move(clicked));
  // One menu for the item's whole life, its lines replaced on each change: a new menu would make
  // the indicator register with the panel again each time.
  menu_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  accelerators_ = gtk_accel_group_new();
  gtk_menu_set_accel_group(GTK_MENU(menu_), accelerators_);
  app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return set_tooltip(tooltip);
}

GtkWidget* IndicatorTray::clickable(GtkWidget* item, const std::string& id) {
  g_object_set_data_full(G_OBJECT(item), kLineKey.data(), g_strdup(id.c_str()), g_free);
  g_signal_connect(item, "activate", G_CALLBACK(on_activate), &clicked_);
  lines_[id] = item;
  return item;
}

GtkWidget* IndicatorTray::line_widget(const desktop::MenuLine& line) {
  return std::visit(
      [&](const auto& l) -> GtkWidget* {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, desktop::MenuItem>) {
          GtkWidget* item = clickable(gtk_menu_item_new_with_label(l.text.c_str()), l.id);
          gtk_widget_set_sensitive(item, l.enabled);
          show_accelerator(item, accelerators_, l.accelerator);
          return item;
        } else if constexpr (std::is_same_v<L, desktop::MenuCheck>) {
          GtkWidget* item = gtk_check_menu_item_new_with_label(l.text.c_str());
          gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), l.checked);
          return clickable(item, l.id);
        } else if constexpr (std::is_same_v<L, desktop::SubMenu>) {
          GtkWidget* item = gtk_menu_item_new_with_label(l.text.c_str());
          GtkWidget* sub = gtk_menu_new();
          for (const auto& [id, text] : l.entries)
            gtk_menu_shell_append(GTK_MENU_SHELL(sub), clickable(gtk_menu_item_new_with_label(text.c_str()), id));
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
          return item;
        } else {
          return gtk_separator_menu_item_new();
        }
      },
      line);
}

std::expected<void, std::string> IndicatorTray::set_menu(const std::vector<desktop::MenuLine>& lines) {
  QV_ASSERT_MAIN_THREAD();
  if (!indicator_) return {};
  lines_.clear();
  gtk_container_foreach(GTK_CONTAINER(menu_), [](GtkWidget* line, gpointer) { gtk_widget_destroy(line); }, nullptr);
  for (const auto& line : lines) gtk_menu_shell_append(GTK_MENU_SHELL(menu_), line_widget(line));
  gtk_widget_show_all(menu_);
  return {};
}

std::expected<void, std::string> IndicatorTray::set_text(std::string_view id, std::string_view text) {
  QV_ASSERT_MAIN_THREAD();
  if (!indicator_) return {};
  auto found = lines_.find(id);
  if (found == lines_.end()) return std::unexpected(fmt::format(fmt::runtime(kNoSuchLine), id));
  gtk_menu_item_set_label(GTK_MENU_ITEM(found->second), std::string(text).c_str());
  return {};
}

std::expected<void, std::string> IndicatorTray::set_tooltip(std::string_view text) {
  QV_ASSERT_MAIN_THREAD();
  if (!indicator_) return {};
  const std::string said(text);
  app_indicator_set_title(indicator_, said.c_str());
  // The panel's screen reader reads the icon's own description, which is empty unless set.
  app_indicator_set_icon_full(indicator_, kIconName.data(), said.c_str());
  return {};
}

std::expected<void, std::string> IndicatorTray::set_title(std::string_view text) {
  QV_ASSERT_MAIN_THREAD();
  if (!indicator_) return {};
  app_indicator_set_label(indicator_, std::string(text).c_str(), "");
  return {};
}

}  // namespace hallmere::shell
