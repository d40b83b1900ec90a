#include "app/shell/page_downloads.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/downloads.hpp"
#include "app/shell/page_scheme.hpp"

namespace hallmere::shell {

namespace {

constexpr const char* kSaveFailedLine = "Quillon could not save {}: {}";
constexpr const char* kSaveFailedNotice = "Quillon couldn’t save {}: {}";
// Marks a download whose failure was already told, or that was refused, so "failed" says nothing.
constexpr const char* kToldKey = "quillon-told";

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
  bool ours = view && view_app(view) && page && bridge::is_bridge_page(page) && address &&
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

}  // namespace

void save_page_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace hallmere::shell
