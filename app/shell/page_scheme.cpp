/*
 * Answers requests for the program's page scheme: the host is checked, the path goes to the page
 * source, and the file it gives is handed to WebKit as an in-memory stream. Addresses, host check
 * and registration share the same constants, so they agree.
 */
#include "app/shell/page_scheme.hpp"

#include <webkit2/webkit2.h>

namespace hallmere::shell {

namespace {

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
  // WebKit may read the stream after this handler returns, so the bytes move to a heap string; the
  // GBytes points into it and deletes it when the last reference goes.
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

}  // namespace

std::string own_origin() { return std::string(context::kPageScheme) + "://" + std::string(context::kPageHost); }

std::string page_address(const context::Window& entry) { return own_origin() + "/" + entry.url; }

void serve_pages(WebKitWebContext* context, PageSource* pages) {
  webkit_web_context_register_uri_scheme(context, context::kPageScheme.data(), serve_page, pages, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, context::kPageScheme.data());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context::kPageScheme.data());
}

}  // namespace hallmere::shell
