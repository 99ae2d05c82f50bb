/* The benchmark's floor: the least a WebKitGTK program does to show a page in a titled window.
 * A GTK window with one web view, loading argv[1], titled from the page; the engine runs with the
 * same sandbox and rendering settings as the browser (bench_engine_settings.h). */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bench_engine_settings.h"

static void on_title(WebKitWebView* view, GParamSpec* spec, GtkWindow* window) {
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(window, title ? title : "");
}

static void on_destroy(GtkWidget* widget, gpointer data) { gtk_main_quit(); }

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view = bench_new_web_view();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), window);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argc > 1 ? argv[1] : "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
