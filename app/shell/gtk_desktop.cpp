#include "app/shell/gtk_desktop.hpp"

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/context.hpp"
#include "app/shell/application.hpp"
#include "app/shell/gtk_windows.hpp"
#include "app/shell/injected.hpp"
#include "app/shell/main_thread.hpp"
#include "app/shell/navigation.hpp"
#include "app/shell/page_calls.hpp"
#include "app/shell/page_downloads.hpp"
#include "app/shell/popups.hpp"
#include "app/shell/web_permissions.hpp"
#include "app/shell/web_view.hpp"
#include "common/json.hpp"

namespace hallmere::shell {

namespace json = common::json;

namespace {

// A script condition that holds in a document whose address passes bridge::is_bridge_page: the
// program's scheme, its host, no port. Run in the script world, where the page cannot change
// what `location` says.
std::string own_document_check() {
  return "location.protocol === " + json::dump(json::Value(std::string(context::kPageScheme) + ":")) +
         " && location.host === " + json::dump(json::Value(std::string(context::kPageHost)));
}

// A new document in the window: what was meant for the one before (channel values, the
// events it listened for) must not reach it. From the start of a load until it commits, the
// shown document is still there but about to go: what is meant for it waits, and is lost with
// it (its senders learn so) or, when the load ends without a new document, handed to it.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* win = static_cast<GtkDesktop::Window*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED: app_of(view).page_leaving(win->label); break;
    case WEBKIT_LOAD_COMMITTED: app_of(view).page_loaded(win->label); break;
    case WEBKIT_LOAD_FINISHED: app_of(view).page_stayed(win->label); break;  // nothing after a commit
    default: break;
  }
}

}  // namespace

GtkDesktop::GtkDesktop(const std::filesystem::path& web_data, PageSource pages) : pages_(std::move(pages)) {
  std::string data = (web_data / "data").string();
  std::string cache = (web_data / "cache").string();
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  load_web_extension(context_);
  serve_pages(context_, &pages_);
  grant_own_notifications(context_);
  save_page_downloads(context_);
}

GtkDesktop::~GtkDesktop() {
  alive_->store(false);
  for (auto& win : windows_) gtk_widget_destroy(GTK_WIDGET(win->window));
  windows_.clear();
  g_object_unref(context_);
}

// A task still queued when the desktop goes (the program ended) is dropped: the program it would
// run against is gone, and a later program in the same process (a test's next run) would run it.
void GtkDesktop::post(std::function<void()> task) {
  auto* held = new std::function<void()>([alive = alive_, task = std::move(task)] {
    if (alive->load()) task();
  });
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkDesktop::quit() {
  QV_ASSERT_MAIN_THREAD();
  if (GApplication* application = g_application_get_default()) g_application_quit(application);
}

void GtkDesktop::restart(const std::filesystem::path& program) {
  QV_ASSERT_MAIN_THREAD();
  shell::restart_into(program);
}

bool GtkDesktop::on_main_thread() const { return shell::on_main_thread(); }

std::expected<void, std::string> GtkDesktop::build(const context::Window& entry) {
  QV_ASSERT_MAIN_THREAD();
  if (find(entry.label)) return std::unexpected("a window labelled " + entry.label + " already exists");
  auto win = std::make_unique<Window>();
  win->label = entry.label;
  win->settle = &settle_;

  WebKitUserContentManager* content = take_page_calls(win.get());

  // The second window shares the first one's web process, which saves a whole process's memory.
  WebKitWebView* related = windows_.empty() ? nullptr : windows_.front()->view;
  GObject* view = related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                  "user-content-manager", content, nullptr))
                          : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                  "user-content-manager", content, nullptr));
  g_object_unref(content);
  win->view = WEBKIT_WEB_VIEW(view);
  keep_app(win->view, app_);

  WebKitSettings* settings = webkit_web_view_get_settings(win->view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // A window the page opens after an await (a file's short-lived link, say) has no click behind
  // it any more; it still only reaches the popups' "create" handler, which opens nothing in the
  // program and hands web and mail addresses alone to the browser.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);

  guard_navigation(win->view, &popup_origin_);
  open_popups_from(win->view, &popup_origin_);
  answer_permissions(win->view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), win.get());
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* loaded, WebKitLoadEvent event, gpointer desktop) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkDesktop*>(desktop)->finished(loaded);
  }), this);

  make_window(win.get(), entry, app_);

  gtk_widget_show(GTK_WIDGET(win->view));
  if (entry.visible) gtk_widget_show(GTK_WIDGET(win->window));
  webkit_web_view_load_uri(win->view, page_address(entry).c_str());
  windows_.push_back(std::move(win));
  return {};
}

std::vector<std::string> GtkDesktop::labels() const {
  QV_ASSERT_MAIN_THREAD();
  std::vector<std::string> out;
  for (const auto& win : windows_) out.push_back(win->label);
  return out;
}

void GtkDesktop::finished(WebKitWebView* view) {
  bool all_loaded = true;
  for (auto& win : windows_) {
    if (win->view == view) win->loaded = true;
    all_loaded = all_loaded && win->loaded;
  }
  settle_.loaded(view, all_loaded);
}

GtkDesktop::Window* GtkDesktop::find(std::string_view label) const {
  for (const auto& win : windows_)
    if (win->label == label) return win.get();
  return nullptr;
}

bool GtkDesktop::exists(std::string_view label) const {
  QV_ASSERT_MAIN_THREAD();
  return find(label) != nullptr;
}

bool GtkDesktop::visible(std::string_view label) const {
  QV_ASSERT_MAIN_THREAD();
  auto* win = find(label);
  return win && gtk_widget_get_visible(GTK_WIDGET(win->window));
}

WebKitWebView* GtkDesktop::view(std::string_view label) const {
  QV_ASSERT_MAIN_THREAD();
  auto* win = find(label);
  return win ? win->view : nullptr;
}

void GtkDesktop::deliver(std::string_view label, const std::string& message) {
  QV_ASSERT_MAIN_THREAD();
  auto* win = find(label);
  if (!win) return;
  // Only the program's own page hears the native side, as only it reaches the commands: a
  // window may show another document (a data:, blob: or about: page), and events carry what
  // such a page must not read (a sign-in link's code). The view's address is checked here, and
  // the document's own address in the script, since the view's may already name a page that
  // has not replaced the shown one yet.
  const char* shown = webkit_web_view_get_uri(win->view);
  if (!shown || !bridge::is_bridge_page(shown)) return;
  std::string script = "if (" + own_document_check() + ") document.dispatchEvent(new CustomEvent('quillon:native',{detail:" +
                       json::dump(json::Value(message)) + "}));";
  webkit_web_view_evaluate_javascript(win->view, script.c_str(), static_cast<gssize>(script.size()),
                                      kScriptWorld.data(), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace hallmere::shell
