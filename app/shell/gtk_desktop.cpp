#include "app/shell/gtk_desktop.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include <cstdio>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/context.hpp"
#include "app/downloads.hpp"
#include "app/links.hpp"
#include "app/run.hpp"
#include "app/url.hpp"
#include "app/shell/application.hpp"
#include "app/shell/file_drops.hpp"
#include "app/shell/injected.hpp"
#include "app/shell/main_thread.hpp"
#include "common/json.hpp"

namespace hallmere::shell {

namespace json = common::json;

struct GtkDesktop::Window {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  Settle* settle = nullptr;
  bool loaded = false;  // its page finished loading once
  int x = 0;
  int y = 0;
};

namespace {

std::string page_address(const context::Window& entry) {
  return std::string(context::kPageScheme) + "://" + std::string(context::kPageHost) + "/" + entry.url;
}

// A script condition that holds in a document whose address passes bridge::is_bridge_page: the
// program's scheme, its host, no port. Run in the script world, where the page cannot change
// what `location` says.
std::string own_document_check() {
  return "location.protocol === " + json::dump(json::Value(std::string(context::kPageScheme) + ":")) +
         " && location.host === " + json::dump(json::Value(std::string(context::kPageHost)));
}

// ---- the page scheme ------------------------------------------------------------------------

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  auto* pages = static_cast<PageSource*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  bool our_host = parsed && g_strcmp0(g_uri_get_host(parsed), context::kPageHost.data()) == 0;
  std::string path = parsed ? g_uri_get_path(parsed) : "";
  if (parsed) g_uri_unref(parsed);
  std::optional<assets::File> file;
  if (our_host) file = (*pages)(path);
  if (!file) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Quillon has no page at %s", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* bytes = new std::string(std::move(file->bytes));
  GBytes* body = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_content_type(response, file->mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// ---- calls from the page --------------------------------------------------------------------

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

gboolean on_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* win = static_cast<GtkDesktop::Window*>(data);
  auto* app = static_cast<App*>(g_object_get_data(G_OBJECT(win->view), "quillon-app"));
  if (!app || !jsc_value_is_array(value)) return FALSE;

  auto text_at = [value](unsigned index) {
    JSCValue* item = jsc_value_object_get_property_at_index(value, index);
    char* text = jsc_value_is_string(item) ? jsc_value_to_string(item) : nullptr;
    std::string out = text ? text : "";
    g_free(text);
    g_object_unref(item);
    return out;
  };
  win->settle->called();
  std::string page = text_at(0);
  auto inbound = bridge::parse_inbound(text_at(1));
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value)))};
  auto answer_with = [app, pending](std::string message) {
    app->post([pending, message = std::move(message)] {
      JSCValue* result = jsc_value_new_string(pending->context, message.c_str());
      webkit_script_message_reply_return_value(pending->reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(pending->reply);
      g_object_unref(pending->context);
      delete pending;
    });
  };
  if (!inbound) {
    answer_with(bridge::reply_message(nullptr, bridge::Answer::error("That call could not be read: " + inbound.error())));
    return TRUE;
  }
  json::Value id = inbound->id;
  bridge::receive(*app, win->label, page, *inbound,
                  [answer_with, id](bridge::Answer answer) { answer_with(bridge::reply_message(id, answer)); });
  return TRUE;
}

// ---- navigation -----------------------------------------------------------------------------

App& app_of(WebKitWebView* view) { return *static_cast<App*>(g_object_get_data(G_OBJECT(view), "quillon-app")); }

bool is_web(const char* uri) {
  auto parsed = url::parse(uri);
  return parsed && (parsed->scheme == "http" || parsed->scheme == "https");
}

// A web address that the window itself was about to show is refused once its answer comes
// (frames inside the page are not touched) and handed to the browser.
gboolean on_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return FALSE;
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  if (!uri || links::guard(app_of(view), uri) == links::Navigation::allow) return FALSE;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

// A foreign address that could not be reached never shows an error page in the window: the
// window keeps its page, and the browser gets the address.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  if (!uri || links::is_app_page(uri, std::nullopt)) return FALSE;
  if (!g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    (void)links::guard(app_of(view), uri);
  return TRUE;
}

using PopupOrigin = std::optional<std::string>;

std::optional<std::string_view> origin_of(gpointer data) {
  const auto* origin = static_cast<const PopupOrigin*>(data);
  return origin && *origin ? std::optional<std::string_view>(**origin) : std::nullopt;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return on_response(view, WEBKIT_RESPONSE_POLICY_DECISION(decision));
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) uri = "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A popup is let through here so that the view asks for it ("create") next.
    if (links::new_window(app_of(view), uri, origin_of(data)) == links::NewWindow::popup) webkit_policy_decision_use(decision);
    else webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The view does not tell a frame's navigation from the window's own. Web addresses are let
  // through here, so that frames inside the page (a sign-in kit) load; when the window itself
  // loads one, on_response refuses it when its answer comes and hands it to the browser.
  if (is_web(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (links::guard(app_of(view), uri) == links::Navigation::allow) webkit_policy_decision_use(decision);
  else webkit_policy_decision_ignore(decision);
  return TRUE;
}

// ---- popups ---------------------------------------------------------------------------------
// A popup shows an outside app's sign-in for a page of the connection service. It shares the
// opener's web process (so `window.opener` reaches the page that opened it). It is handed an empty
// content manager, but WebKit may give a page that a page opened its opener's content; the
// injected script stays out of every document that is not the program's own, so nothing in a
// popup reaches a command either way.

constexpr int kPopupWidth = 520;
constexpr int kPopupHeight = 680;

// In the popup, the sign-in pages (https) and the connection service's own pages stay; every
// other address is refused, and a web one is handed to the browser.
gboolean on_popup_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // A file the popup would save is not taken: it only shows pages.
    if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) uri = "";
  auto target = url::parse(uri);
  bool stays = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
               ((target && target->scheme == "https") || links::opens_as_popup(uri, origin_of(data)));
  if (stays) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (is_web(uri)) (void)app_of(view).opener().open(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_popup_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && is_web(uri)) (void)app_of(view).opener().open(uri);
  return nullptr;
}

gboolean on_popup_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

GtkWidget* open_popup(WebKitWebView* opener, gpointer data) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_set_data(G_OBJECT(view), "quillon-app", &app_of(opener));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kPopupWidth, kPopupHeight);
  gtk_window_set_title(GTK_WINDOW(window), context::config().product_name.c_str());
  if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(opener)); GTK_IS_WINDOW(top)) {
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(top));
  }
  gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_popup_policy), data);
  g_signal_connect(view, "create", G_CALLBACK(on_popup_create), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_popup_permission), nullptr);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(+[](WebKitWebView* shown, gpointer win) {
    gtk_widget_show(GTK_WIDGET(shown));
    gtk_widget_show(GTK_WIDGET(win));
  }), window);
  // The page closed itself (window.close): the window goes with it.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer win) { gtk_widget_destroy(GTK_WIDGET(win)); }), window);
  return GTK_WIDGET(view);
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (links::new_window(app_of(view), uri ? uri : "", origin_of(data)) == links::NewWindow::popup) return open_popup(view, data);
  return nullptr;
}

// Judges a request by the address of the document the window shows, read in the script world
// (where the page cannot change what `location` says) when the request comes: the view's own
// address may already name another page, and a frame of another origin cannot ask for a device
// at all, since the program's page delegates none.
void allow_for_own_document(WebKitWebView* view, WebKitPermissionRequest* request) {
  constexpr std::string_view kAddress = "location.href";
  webkit_web_view_evaluate_javascript(
      view, kAddress.data(), static_cast<gssize>(kAddress.size()), kScriptWorld.data(), nullptr, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        auto* request = static_cast<WebKitPermissionRequest*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
        bool own = false;
        if (value && jsc_value_is_string(value)) {
          char* address = jsc_value_to_string(value);
          own = address && bridge::is_bridge_page(address);
          g_free(address);
        }
        if (value) g_object_unref(value);
        if (own) webkit_permission_request_allow(request);
        else webkit_permission_request_deny(request);
        g_object_unref(request);
      },
      g_object_ref(request));
}

// Audio capture is allowed for the program's own page; notifications are granted to its origin
// ahead (see on_notification_permissions), so a notification request comes from another origin
// and is refused; nothing else (location, camera, pointer lock) is granted.
gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_audio_device(media) && !webkit_user_media_permission_is_for_video_device(media) &&
        !webkit_user_media_permission_is_for_display_device(media)) {
      allow_for_own_document(view, request);
      return TRUE;
    }
  }
  webkit_permission_request_deny(request);
  return TRUE;
}

// Every web process starts knowing that the program's own origin may show notifications, and
// no other one.
void on_notification_permissions(WebKitWebContext* context, gpointer) {
  std::string address = std::string(context::kPageScheme) + "://" + std::string(context::kPageHost) + "/";
  WebKitSecurityOrigin* own = webkit_security_origin_new_for_uri(address.c_str());
  GList* allowed = g_list_append(nullptr, own);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free(allowed);
  webkit_security_origin_unref(own);
}

gboolean on_notification(WebKitWebView* view, WebKitNotification* notification, gpointer) {
  (void)app_of(view).notifier().notify(webkit_notification_get_title(notification) ? webkit_notification_get_title(notification) : "",
                                       webkit_notification_get_body(notification) ? webkit_notification_get_body(notification) : "");
  return TRUE;
}

// ---- files the page makes ------------------------------------------------------------------

constexpr const char* kSaveFailedLine = "Quillon could not save {}: {}";
constexpr const char* kSaveFailedNotice = "Quillon couldn’t save {}: {}";
// Marks a download whose failure was already told, or that was refused, so "failed" says nothing.
constexpr const char* kToldKey = "quillon-told";

std::string own_origin() { return std::string(context::kPageScheme) + "://" + std::string(context::kPageHost); }

// The page has already said the file was downloaded, so a save that fails must be told here.
void tell_save_failed(WebKitDownload* download, App& app, const std::string& name, const std::string& why) {
  g_object_set_data(G_OBJECT(download), kToldKey, GINT_TO_POINTER(1));
  std::fprintf(stderr, "%s\n", fmt::format(fmt::runtime(kSaveFailedLine), name, why).c_str());
  (void)app.notifier().notify(fmt::format(fmt::runtime(kSaveFailedNotice), name, why), "");
}

// The Downloads folder the desktop names, else the home folder.
std::filesystem::path download_folder() {
  const char* named = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return named ? named : g_get_home_dir();
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto name = downloads::file_name(suggested ? suggested : "");
  auto reserved = downloads::reserve(download_folder(), name);
  if (!reserved) {
    tell_save_failed(download, app_of(view), name, reserved.error());
    webkit_download_cancel(download);
    return TRUE;
  }
  g_object_set_data_full(G_OBJECT(download), "quillon-name", g_strdup(reserved->filename().c_str()), g_free);
  g_object_set_data_full(G_OBJECT(download), "quillon-path", g_strdup(reserved->c_str()), g_free);
  g_autofree char* uri = g_filename_to_uri(reserved->c_str(), nullptr, nullptr);
  // The empty file is ours, made to hold the name; WebKit writes the download into it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  return TRUE;
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer) {
  if (g_object_get_data(G_OBJECT(download), kToldKey)) return;
  if (auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(download), "quillon-path"))) {
    // What was written of it is not the file the page made; an empty or cut file would pass for it.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(download), "quillon-name"));
  if (view) tell_save_failed(download, app_of(view), name ? name : "the file", error->message);
}

// Only what the program's own page made in memory is saved; a download of anything else (a
// link a page followed, a redirect) is refused, since nobody asked for it.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  const char* address = webkit_uri_request_get_uri(webkit_download_get_request(download));
  bool ours = view && g_object_get_data(G_OBJECT(view), "quillon-app") && page && bridge::is_bridge_page(page) && address &&
              downloads::is_page_made(address, own_origin());
  if (!ours) {
    g_object_set_data(G_OBJECT(download), kToldKey, GINT_TO_POINTER(1));
    std::fprintf(stderr, "Quillon refused a download it did not make: %s\n", address ? address : "(no address)");
    webkit_download_cancel(download);
    return;
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
}

// A new document in the window: what was meant for the one before (channel values, the
// events it listened for) must not reach it.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* win = static_cast<GtkDesktop::Window*>(data);
  app_of(view).page_loaded(win->label);
}

// ---- window events --------------------------------------------------------------------------

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* win = static_cast<GtkDesktop::Window*>(data);
  return run::on_window_event(app_of(win->view), win->label, run::WindowEvent::close_requested);
}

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
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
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
  webkit_web_context_register_uri_scheme(context_, context::kPageScheme.data(), serve_page, &pages_, nullptr);
  // A secure origin gives the page crypto.subtle, the clipboard and the microphone; module
  // scripts and workers load from it like from any web origin.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, context::kPageScheme.data());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context::kPageScheme.data());
  g_signal_connect(context_, "initialize-notification-permissions", G_CALLBACK(on_notification_permissions), nullptr);
  // WebKitGTK saves no download by itself: without this a page's "download" link does nothing.
  g_signal_connect(context_, "download-started", G_CALLBACK(on_download_started), nullptr);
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

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kInjectedScript.data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kScriptWorld.data(), nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName.data(),
                                                                        kScriptWorld.data());
  std::string signal = "script-message-with-reply-received::" + std::string(kHandlerName);
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_call), win.get());

  // The second window shares the first one's web process, which saves a whole process's memory.
  WebKitWebView* related = windows_.empty() ? nullptr : windows_.front()->view;
  GObject* view = related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                  "user-content-manager", content, nullptr))
                          : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                  "user-content-manager", content, nullptr));
  g_object_unref(content);
  win->view = WEBKIT_WEB_VIEW(view);
  g_object_set_data(view, "quillon-app", app_);

  WebKitSettings* settings = webkit_web_view_get_settings(win->view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // A window the page opens after an await (a file's short-lived link, say) has no click behind
  // it any more; it still only reaches on_create, which opens nothing in the program and hands
  // web and mail addresses alone to the browser.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &popup_origin_);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &popup_origin_);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), nullptr);
  g_signal_connect(view, "show-notification", G_CALLBACK(on_notification), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), win.get());
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* loaded, WebKitLoadEvent event, gpointer desktop) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkDesktop*>(desktop)->finished(loaded);
  }), this);

  win->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(win->window, entry.title.c_str());
  gtk_window_set_default_size(win->window, entry.width, entry.height);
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
  else if (app_) take_file_drags(win->view, *app_, entry.label);
  gtk_container_add(GTK_CONTAINER(win->window), GTK_WIDGET(win->view));
  g_signal_connect(win->window, "delete-event", G_CALLBACK(on_delete), win.get());
  g_signal_connect(win->window, "configure-event", G_CALLBACK(on_configure), win.get());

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
  if (!system_dark_) {
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    system_dark_ = dark;
  }
  gboolean dark = theme ? *theme == "dark" : *system_dark_;
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  return {};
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

void GtkDesktop::pick_folder(std::string_view title, std::function<void(std::optional<std::string>)> done) {
  QV_ASSERT_MAIN_THREAD();
  std::string text(title);
  auto* main = find("main");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(text.c_str(), main ? main->window : nullptr,
                                                             GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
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
                     g_object_unref(d);
                   }),
                   held);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace hallmere::shell
