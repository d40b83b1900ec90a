// The program's own scheme: the page's files are served under hallmere://app/, an origin the web
// context treats as secure, so the page has crypto.subtle, the clipboard and the microphone, and
// its module scripts and workers load as from any web origin. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/assets.hpp"
#include "app/context.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace hallmere::shell {

// Answers a request path of the page scheme with a file, or none.
using PageSource = std::function<std::optional<assets::File>(std::string_view path)>;

// "hallmere://app": the origin of the program's own page.
std::string own_origin();

// Where a window's page is served.
std::string page_address(const context::Window& entry);

// Serves the scheme in `context` from `pages`, which outlives the context.
void serve_pages(WebKitWebContext* context, PageSource* pages);

}  // namespace hallmere::shell
