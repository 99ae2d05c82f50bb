// The floor built with gtkmm: the same window and web view as floor.c, through the C++ bindings
// the browser uses, so that an instruction count against it shows what the browser's own
// start-up code costs.
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include "bench_engine_settings.h"

int main(int argc, char** argv) {
  Gtk::Main kit(argc, argv);
  Gtk::Window window;
  window.set_default_size(800, 600);
  GtkWidget* view = bench_new_web_view();
  gtk_container_add(GTK_CONTAINER(window.gobj()), view);
  g_signal_connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer w) {
                     const char* title = webkit_web_view_get_title(v);
                     gtk_window_set_title(GTK_WINDOW(w), title ? title : "");
                   }),
                   window.gobj());
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argc > 1 ? argv[1] : "about:blank");
  window.show_all();
  window.signal_hide().connect([] { Gtk::Main::quit(); });
  Gtk::Main::run();
  return 0;
}
