/* The floor the shell is measured against: a bare WebKitGTK program that does what the toolkit
 * alone costs for the app's two windows. A shown window with a view on a tiny page, a hidden
 * window with a second view sharing the first one's web process, the DMA-BUF renderer off as the
 * app sets it. Prints the same line as shell_bench once both pages are loaded and settled, at the
 * same point (after the app's quiet wait, kQuietSeconds in app/shell/settle.hpp, and the 15 s
 * shell_bench gives the release to show), then waits to
 * be stopped (bench/shell.sh reads the process tree's memory meanwhile). Its first view is its
 * shown page's first paint (bench/first_paint.h), as the app's. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

#include "bench/evaluated_text.h"
#include "bench/first_paint.h"

static const char kPage[] = "<!doctype html><title>Floor</title><p>Hello.</p>";

static gint64 started;
static double first_load_ms = -1;
static double first_paint_ms = -1;
static int loaded;
static const guint kQuietSeconds = 5;

static gboolean on_settled(gpointer data) {
  (void)data;
  printf("first view %.0f ms (loaded at %.0f ms), settled\n", first_paint_ms, first_load_ms);
  fflush(stdout);
  return G_SOURCE_REMOVE;
}

static double since_start(void) { return (g_get_monotonic_time() - started) / 1000.0; }

static void ask_first_paint(WebKitWebView* view);

static gboolean ask_again(gpointer view) {
  ask_first_paint(WEBKIT_WEB_VIEW(view));
  return G_SOURCE_REMOVE;
}

static void on_first_paint(GObject* source, GAsyncResult* result, gpointer data) {
  (void)data;
  char* ago = evaluated_text(source, result);
  if (ago && *ago) first_paint_ms = since_start() - g_ascii_strtod(ago, NULL);
  else g_timeout_add(5, ask_again, source);
  g_free(ago);
}

static void ask_first_paint(WebKitWebView* view) {
  webkit_web_view_evaluate_javascript(view, kFirstPaintAgo, -1, NULL, NULL, NULL, on_first_paint, NULL);
}

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer shown) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (first_load_ms < 0) first_load_ms = since_start();
  if (GPOINTER_TO_INT(shown)) ask_first_paint(view);
  if (++loaded == 2) g_timeout_add(kQuietSeconds * 1000 + 15000, on_settled, NULL);
}

static WebKitWebView* open_view(WebKitWebView* related, gboolean shown) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), shown ? 1280 : 72, shown ? 820 : 72);
  GtkWidget* view = related ? webkit_web_view_new_with_related_view(related) : webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), GINT_TO_POINTER(shown));
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  if (shown) gtk_widget_show(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  return WEBKIT_WEB_VIEW(view);
}

int main(int argc, char** argv) {
  started = g_get_monotonic_time();
  gdk_set_allowed_backends("x11");
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  gtk_init(&argc, &argv);
  WebKitWebView* first = open_view(NULL, TRUE);
  open_view(first, FALSE);
  gtk_main();
  return 0;
}
