#!/usr/bin/python3
"""Acts on a running program through the accessibility bus, as a screen reader or an automation
tool does, for the end-to-end tests.

  atspi_act.py PID NAME [ROLE]   performs the first action of the first object named NAME (with
                                 the role ROLE, as Atspi names roles: "menu item", "push button")
  atspi_act.py PID NAME ROLE TEXT  sets the text of that object instead
  atspi_act.py PID               prints the names of the program's windows, to see that it answers

Exits 0 when done, 1 when the program or the object was not found, 2 when a call failed (the
program did not answer in time), 3 when the object is disabled (as a tool sees it), and nothing
was done."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def application(pid, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(index)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except GLib.Error:
                pass
        time.sleep(0.1)
    return None


def find(node, name, role):
    """Depth first, leaving out the page's own objects, which live in the engine's process."""
    if node.get_name() == name and (role is None or node.get_role_name() == role):
        return node
    if node.get_role() == Atspi.Role.DOCUMENT_WEB:
        return None
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        found = child is not None and find(child, name, role)
        if found:
            return found
    return None


def main():
    pid = int(sys.argv[1])
    # A program that hangs fails the call instead of holding up the test.
    Atspi.set_timeout(10000, 30000)
    app = application(pid)
    if app is None:
        return 1
    try:
        if len(sys.argv) < 3:
            for index in range(app.get_child_count()):
                print(app.get_child_at_index(index).get_name())
            return 0
        deadline = time.monotonic() + 30.0
        target = None
        while target is None and time.monotonic() < deadline:
            target = find(app, sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
            if target is None:
                time.sleep(0.2)
        if target is None:
            return 1
        if not target.get_state_set().contains(Atspi.StateType.ENABLED):
            return 3
        if len(sys.argv) > 4:
            return 0 if Atspi.EditableText.set_text_contents(target, sys.argv[4]) else 2
        return 0 if Atspi.Action.do_action(target, 0) else 2
    except GLib.Error as error:
        print(error.message, file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
