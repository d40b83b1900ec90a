// Files the page makes: WebKitGTK saves no download by itself (without this a page's "download"
// link does nothing). What the program's own page made in memory is saved under a free name in
// the Downloads folder; any other download is refused. Main thread only.
#pragma once

#include "app/shell/web_view.hpp"

namespace hallmere::shell {

// Saves the page-made downloads of `context`'s views.
void save_page_downloads(WebKitWebContext* context);

}  // namespace hallmere::shell
