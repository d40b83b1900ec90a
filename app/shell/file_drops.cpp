#include "app/shell/file_drops.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/app.hpp"
#include "app/dropped/held.hpp"
#include "common/json.hpp"

namespace hallmere::shell {

namespace {

// What a drag over the view turned out to be. Its addresses are asked for as soon as it moves
// over the view; until they come the drag is refused, and a drag of other addresses then goes
// on to WebKit.
enum class Kind { asking, files, other };

struct FileDrag {
  App* app = nullptr;
  std::string label;
  GdkDragContext* context = nullptr;  // held, so a later drag cannot reuse its address
  Kind kind = Kind::other;
  bool told = false;    // the page was told that a file drag is over the window
  bool dropped = false;  // let go before its addresses came
  std::vector<std::string> paths;
  std::int32_t x = 0;  // where it was let go
  std::int32_t y = 0;

  ~FileDrag() { forget(); }

  void start(GdkDragContext* next) {
    forget();
    context = GDK_DRAG_CONTEXT(g_object_ref(next));
  }
  void forget() {
    if (context) g_object_unref(context);
    context = nullptr;
    kind = Kind::other;
    told = dropped = false;
    paths.clear();
  }
  bool ours(GdkDragContext* given) const { return given == context && kind != Kind::other; }
};

GdkAtom address_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_addresses(GdkDragContext* context) {
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next)
    if (GDK_POINTER_TO_ATOM(target->data) == address_list()) return true;
  return false;
}

// The files of this computer that an address list names; other addresses are left out.
std::vector<std::string> local_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(*uri, &host, nullptr);
    if (path && (!host || std::strcmp(host, "localhost") == 0)) paths.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  g_strfreev(uris);
  return paths;
}

// The media type a file's name suggests, as a file chosen in the page would carry; empty when
// the name says nothing sure.
std::string type_of(const std::string& name) {
  gboolean uncertain = FALSE;
  gchar* content = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
  gchar* mime = content && !uncertain ? g_content_type_get_mime_type(content) : nullptr;
  std::string type = mime ? mime : "";
  g_free(mime);
  g_free(content);
  return type;
}

void tell(FileDrag& drag, bool on) {
  if (drag.told == on) return;
  drag.told = on;
  drag.app->emit_to(drag.label, "file-drag", common::json::encode(on));
}

void hand_over(FileDrag& drag, guint time) {
  tell(drag, false);
  auto drop = drag.app->state<dropped::Held>().take(drag.paths);
  for (auto& file : drop.files) file.type = type_of(file.name);
  // The view's pixels are the page's: the page is never zoomed.
  drop.x = drag.x;
  drop.y = drag.y;
  drag.app->emit_to(drag.label, "files-dropped", common::json::encode(drop));
  gtk_drag_finish(drag.context, TRUE, FALSE, time);
  drag.forget();
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  auto& drag = *static_cast<FileDrag*>(data);
  if (context != drag.context) {
    drag.start(context);
    if (!offers_addresses(context)) return FALSE;
    drag.kind = Kind::asking;
    gtk_drag_get_data(view, context, address_list(), time);
  }
  switch (drag.kind) {
    case Kind::other:
      return FALSE;
    case Kind::asking:
      gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
      return TRUE;
    case Kind::files:
      tell(drag, true);
      gdk_drag_status(context, GDK_ACTION_COPY, time);
      return TRUE;
  }
  return FALSE;
}

void on_received(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                 gpointer user) {
  auto& drag = *static_cast<FileDrag*>(user);
  // WebKit's own requests, for drags it handles, reach it as they are.
  if (context != drag.context || drag.kind != Kind::asking) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  drag.paths = local_paths(data);
  if (drag.paths.empty()) {
    drag.kind = Kind::other;
    if (drag.dropped) gtk_drag_finish(context, FALSE, FALSE, time);
    return;
  }
  drag.kind = Kind::files;
  if (drag.dropped) return hand_over(drag, time);
  tell(drag, true);
  gdk_drag_status(context, GDK_ACTION_COPY, time);
}

void on_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer user) {
  auto& drag = *static_cast<FileDrag*>(user);
  if (!drag.ours(context)) return;
  g_signal_stop_emission_by_name(view, "drag-leave");
  tell(drag, false);
}

gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer user) {
  auto& drag = *static_cast<FileDrag*>(user);
  if (!drag.ours(context)) return FALSE;
  drag.x = x;
  drag.y = y;
  if (drag.kind == Kind::asking) {
    drag.dropped = true;
    return TRUE;
  }
  hand_over(drag, time);
  return TRUE;
}

}  // namespace

void take_file_drags(WebKitWebView* view, App& app, std::string label) {
  if (!app.states().find<dropped::Held>()) return;
  auto* drag = new FileDrag{.app = &app, .label = std::move(label)};
  g_object_set_data_full(G_OBJECT(view), "quillon-file-drag", drag, [](gpointer data) { delete static_cast<FileDrag*>(data); });
  // Connected before WebKit's own handlers run (theirs come last): a drag this takes never
  // reaches them.
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), drag);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_received), drag);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), drag);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), drag);
}

}  // namespace hallmere::shell
