/* The floor the shell is measured against: a bare WebKitGTK program that does what the toolkit
 * alone costs for the app's two windows. A shown window with a view on a tiny page, a hidden
 * window with a second view sharing the first one's web process, the DMA-BUF renderer off as the
 * app sets it. Prints the same line as shell_bench once both pages are loaded and settled, at the
 * same point (after the app's quiet wait, kQuietSeconds in app/shell/settle.hpp, and the 15 s
 * shell_bench gives the release to show), then waits to
 * be stopped (bench/shell.sh reads the process tree's memory meanwhile). Its page is
 * drawn by the load event, so its first view is its first load. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static const char kPage[] = "<!doctype html><title>Floor</title><p>Hello.</p>";

static gint64 started;
static double first_load_ms = -1;
static int loaded;
static const guint kQuietSeconds = 5;

static gboolean on_settled(gpointer data) {
  (void)data;
  printf("first view %.0f ms, settled\n", first_load_ms);
  fflush(stdout);
  return G_SOURCE_REMOVE;
}

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (first_load_ms < 0) first_load_ms = (g_get_monotonic_time() - started) / 1000.0;
  if (++loaded == 2) g_timeout_add(kQuietSeconds * 1000 + 15000, on_settled, NULL);
}

static WebKitWebView* open_view(WebKitWebView* related, gboolean shown) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), shown ? 1280 : 72, shown ? 820 : 72);
  GtkWidget* view = related ? webkit_web_view_new_with_related_view(related) : webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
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
