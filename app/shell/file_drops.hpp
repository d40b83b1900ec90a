// Files dragged in from another program. WebKitGTK hands the page such a drag only as an address
// list it cannot read, even at the drop, so a window whose page takes drops takes the drags that
// carry files of this computer itself: it tells the page when one is over the window and when it
// has gone ("file-drag"), and hands the page the files let go over it ("files-dropped"). Other
// drags (links, text, drags begun in the page) stay with WebKit. Main thread.
#pragma once

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace hallmere {
class App;
}

namespace hallmere::shell {

void take_file_drags(WebKitWebView* view, App& app, std::string label);

}  // namespace hallmere::shell
