/*
 * Makes a key press by hand and feeds it to GTK directly, without the display server, then sends
 * the same event again as the release.
 */
#include "key_events.h"

#include <gtk/gtk.h>

void SendKey(Gtk::Window& window, guint keyval, GdkModifierType modifiers) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // The event owns a reference to its window, which gdk_event_free gives back, so one is taken
  // here.
  event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  event->key.state = modifiers;
  GdkDisplay* display = gdk_window_get_display(event->key.window);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  // Accelerators are matched by the key's hardware code, as a real key press carries it.
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0)
    event->key.hardware_keycode = keys[0].keycode;
  g_free(keys);
  gtk_main_do_event(event);
  event->type = GDK_KEY_RELEASE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}
