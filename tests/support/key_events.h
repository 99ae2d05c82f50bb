// Keys pressed on a window as the keyboard would press them, for tests of shortcuts and dialogs.
#pragma once

#include <gdk/gdk.h>
#include <gtkmm/window.h>

// Presses and releases the key with the given modifiers held, on the window's keyboard.
void SendKey(Gtk::Window& window, guint keyval, GdkModifierType modifiers = GdkModifierType(0));
