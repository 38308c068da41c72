#!/usr/bin/python3
"""The real player read by a screen reader's own library.

Runs inside a private session (dbus-run-session) and X server (xvfb-run),
where at-spi2-core's bus launcher and registry start on demand, and reads the
player through pyatspi, as Orca does: the application on the desktop, its
buttons by role and name, presses through Action, names that change with
their events, and the no-disc box as an alert. Prints one line per check and
the counts, and ends with 1 when a check failed.

usage: atspi_e2e.py PLAYER MAKE_DISC
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

APP_NAME = "CD Quorvane 1.0"
MEDIA_BUTTONS = ["Play", "Pause", "Stop", "Next", "Prev", "Eject"]
TIMEOUT = 30.0  # seconds any one condition may take on a loaded machine

passed = 0
failed = 0


def check(what, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
        print("PASS", what, flush=True)
    else:
        failed += 1
        print("FAIL", what, "-", detail, flush=True)
    return ok


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(condition, timeout=TIMEOUT):
    """The condition's first true value, or None once the bound has passed."""
    deadline = time.monotonic() + timeout
    while True:
        pump()
        try:
            value = condition()
        except Exception:  # an object that went away while we looked
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(0.05)


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == APP_NAME:
            return app
    return None


def descendants(root):
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(root, role, name):
    for node in descendants(root):
        if node.getRole() == role and node.name == name:
            return node
    return None


def labelled_value(frame, caption, panel):
    """The label that the caption in the named panel labels (label-for)."""
    group = find(frame, pyatspi.ROLE_PANEL, panel)
    label = group and find(group, pyatspi.ROLE_LABEL, caption)
    if not label:
        return None
    for relation in label.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR:
            return relation.getTarget(0)
    return None


def enabled(node):
    return node.getState().contains(pyatspi.STATE_ENABLED)


def press(node):
    return node.queryAction().doAction(0)


class Player:
    def __init__(self, binary, folder, disc):
        env = dict(os.environ)
        env.update({
            "QUORVANE_AUDIO": "null",
            "QUORVANE_MACHINE_HIVE": os.path.join(folder, "machine.reg"),
            "QUORVANE_USER_HIVE": os.path.join(folder, "user.reg"),
        })
        self.log = open(os.path.join(folder, "player.log"), "w")
        self.process = subprocess.Popen([binary, disc], env=env, stdout=self.log, stderr=subprocess.STDOUT)

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        if self.process.returncode != 0:  # say why, as the folder goes with the run
            with open(self.log.name) as log:
                print("the player's output:\n" + log.read(), flush=True)
        return self.process.returncode


def playing_a_disc(binary, folder, cue):
    tracks = sum(1 for line in open(cue) if re.match(r"\s*TRACK\s", line))
    player = Player(binary, folder, cue)
    try:
        app = wait_for(find_app)
        if not check("the application is on the desktop by its name", app is not None,
                     "no application named " + APP_NAME):
            return
        frame = wait_for(lambda: find(app, pyatspi.ROLE_FRAME, APP_NAME))
        check("its main window is a frame with the window's title", frame is not None,
              "the application holds %r" % [(n.getRoleName(), n.name) for n in app])
        if frame is None:
            return
        power = find(frame, pyatspi.ROLE_PUSH_BUTTON, "Power")
        check("Power is a push button", power is not None)
        bar = {name: find(frame, pyatspi.ROLE_PUSH_BUTTON, name) for name in MEDIA_BUTTONS}
        missing = [name for name, node in bar.items() if node is None]
        check("the six media buttons are push buttons by name", not missing, "missing " + ", ".join(missing))
        if power is None or missing:
            return
        greyed = [name for name, node in bar.items() if enabled(node)]
        check("with no device open every media button reports not enabled", not greyed,
              "enabled: " + ", ".join(greyed))
        extents = power.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        check("Power has a box on the screen", extents.width > 0 and extents.height > 0, str(extents))

        count = labelled_value(frame, "Tracks:", "CD Information")
        elapsed = labelled_value(frame, "Current Time:", "Track Information")
        check("the captions label their values", count is not None and elapsed is not None)
        if count is None or elapsed is None:
            return

        check("Power takes its action", press(power))
        shown = wait_for(lambda: count.name == str(tracks))
        check("Power fills the track count, read from the value's name", shown,
              "track count reads %r, the disc has %d" % (count.name, tracks))
        pump()
        check("after Power, Play is enabled and Pause and Stop are greyed",
              enabled(bar["Play"]) and not enabled(bar["Pause"]) and not enabled(bar["Stop"]),
              "Play %s, Pause %s, Stop %s" % (enabled(bar["Play"]), enabled(bar["Pause"]), enabled(bar["Stop"])))

        heard = []

        def on_name(event):
            heard.append((event.source, event.any_data))

        pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
        try:
            before = elapsed.name
            check("Play takes its action", press(bar["Play"]))
            moved = wait_for(lambda: elapsed.name != before)
            check("Play makes the elapsed time's name change", moved, "still " + before)
            told = wait_for(lambda: any(source == elapsed and value == elapsed.name for source, value in heard))
            check("a property-change event tells the elapsed time's new name", told,
                  "events: %r" % [(s.name, v) for s, v in heard][-5:])
            check("while playing, Pause is enabled", wait_for(lambda: enabled(bar["Pause"])))
        finally:
            pyatspi.Registry.deregisterEventListener(on_name, "object:property-change:accessible-name")
        about_box(app, frame)
        check_cache()
    finally:
        code = player.close()
        check("the player ends cleanly", code == 0, "exit code %s" % code)


def about_box(app, frame):
    """Help > About through Action: a dialog that takes the focus and gives it back."""
    events = []

    def on_event(event):
        events.append((event.type, event.source.getRole(), event.source.name, event.detail1))

    kinds = ["window:activate", "object:state-changed:focused"]
    for kind in kinds:
        pyatspi.Registry.registerEventListener(on_event, kind)
    try:
        item = find(frame, pyatspi.ROLE_MENU_ITEM, "About")
        check("Help > About is a menu item with an action", item is not None and press(item))
        dialog = wait_for(lambda: find(app, pyatspi.ROLE_DIALOG, "About"))
        if not check("the About box is a dialog", dialog is not None,
                     "the application holds %r" % [(n.getRoleName(), n.name) for n in app]):
            return
        ok = find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Ok")
        check("the About box shows its texts and Ok",
              ok is not None and find(dialog, pyatspi.ROLE_LABEL, APP_NAME) is not None,
              [n.name for n in descendants(dialog)])
        check("its opening is announced (window:activate)",
              wait_for(lambda: ("window:activate", pyatspi.ROLE_DIALOG, "About", 0) in events), repr(events))
        check("the focus moves to Ok (state-changed:focused)",
              wait_for(lambda: ("object:state-changed:focused", pyatspi.ROLE_PUSH_BUTTON, "Ok", 1) in events),
              repr(events))
        check("Ok takes its action", ok is not None and press(ok))
        check("the dialog goes and the main window is active again",
              wait_for(lambda: find(app, pyatspi.ROLE_DIALOG, "About") is None and
                       events[-1:] != [] and
                       ("window:activate", pyatspi.ROLE_FRAME, APP_NAME, 0) in events), repr(events))
    finally:
        for kind in kinds:
            pyatspi.Registry.deregisterEventListener(on_event, kind)


def check_cache():
    """The Cache interface hands over every object at once (asked with python3-dbus)."""
    import dbus
    session = dbus.SessionBus()
    address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
    bus = dbus.bus.BusConnection(str(address))
    registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    ours = None
    for name, path in registry.GetChildren(dbus_interface="org.a11y.atspi.Accessible"):
        root = bus.get_object(name, path)
        if root.Get("org.a11y.atspi.Accessible", "Name", dbus_interface="org.freedesktop.DBus.Properties") == APP_NAME:
            ours = str(name)
    if not check("the registry lists the application", ours is not None):
        return
    items = bus.get_object(ours, "/org/a11y/atspi/cache").GetItems(dbus_interface="org.a11y.atspi.Cache")
    power = [item for item in items if item[6] == "Power" and item[7] == pyatspi.ROLE_PUSH_BUTTON]
    check("Cache.GetItems hands over the objects, Power among them with its interfaces",
          len(items) > 30 and len(power) == 1 and "org.a11y.atspi.Action" in power[0][5],
          "%d items, Power: %r" % (len(items), power))


def no_disc(binary, folder):
    player = Player(binary, folder, os.path.join(folder, "missing.cue"))
    announced = []

    def on_activate(event):
        announced.append((event.source.getRole(), event.source.name))

    pyatspi.Registry.registerEventListener(on_activate, "window:activate")
    try:
        app = wait_for(find_app)
        frame = app and wait_for(lambda: find(app, pyatspi.ROLE_FRAME, APP_NAME))
        power = frame and find(frame, pyatspi.ROLE_PUSH_BUTTON, "Power")
        if not check("without a disc, Power is found", power is not None):
            return
        check("Power takes its action", press(power))

        def error_box():
            for node in app:
                if node is None or node.getRole() != pyatspi.ROLE_ALERT:
                    continue
                if node.name == "ERROR":
                    return node
                ok = find(node, pyatspi.ROLE_PUSH_BUTTON, "OK")  # an earlier box: answer it
                if ok:
                    press(ok)
            return None

        alert = wait_for(error_box)
        if not check("the \"ERROR\" box is an alert", alert is not None):
            return
        text = find(alert, pyatspi.ROLE_LABEL, "No disc inserted in CD-ROM drive.\nInsert disc and push Power again")
        check("the alert holds its text", text is not None, [n.name for n in descendants(alert)])
        check("the alert's opening is announced (window:activate)",
              wait_for(lambda: (pyatspi.ROLE_ALERT, "ERROR") in announced), repr(announced))
        check("while the box is up, the window behind takes no press", not press(power))
        ok = find(alert, pyatspi.ROLE_PUSH_BUTTON, "OK")
        check("the alert's OK takes its action", ok is not None and press(ok))
        gone = wait_for(lambda: not any(n is not None and n.getRole() == pyatspi.ROLE_ALERT for n in app))
        check("OK closes the box", gone)
    finally:
        pyatspi.Registry.deregisterEventListener(on_activate, "window:activate")
        code = player.close()
        check("the player ends cleanly", code == 0, "exit code %s" % code)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    binary, make_disc = sys.argv[1:]
    # The first player must find the X server already taking connections.
    if not wait_for(lambda: subprocess.run(["xdpyinfo"], stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL).returncode == 0):
        print("FAIL the X server %s never took a connection" % os.environ.get("DISPLAY"), flush=True)
        return 1
    with tempfile.TemporaryDirectory(prefix="quorvane-a11y-") as folder:
        disc = os.path.join(folder, "disc")
        subprocess.run([make_disc, "tones", disc], check=True, stdout=subprocess.DEVNULL)
        cue = next(os.path.join(disc, name) for name in sorted(os.listdir(disc)) if name.endswith(".cue"))
        playing_a_disc(binary, folder, cue)
        no_disc(binary, folder)
    print("%d passed, %d failed" % (passed, failed), flush=True)
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
