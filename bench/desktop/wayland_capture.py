#!/usr/bin/env python3
# `kesto-grab --capture` to overlay on a sway desktop, measured from outside: run inside
# scripts/wayland-session.sh (headless sway, two outputs, the screenshot portal), as run.sh does
# with WAYLAND=1. Starts PROGRAM as a native Wayland client, then for each capture runs
# `PROGRAM --capture` and times from that command's start to the moment sway has mapped as many
# full-screen windows of the program as there are outputs, read from sway's window events (an IPC
# subscription, each event stamped as it arrives; sway sends "new" as it maps a surface, before
# it places it, so the event's rect is still empty); sway's tree must then show one covering
# each output. Then Esc (wtype, as the tests send it), and waits until the overlays are gone and
# the main window is back.
# Prints the first capture (which starts the portal) apart, then p50/p95/max of RUNS warm ones,
# with their phases: the main window's leaving (sway's events), the program's call of the
# screenshot portal and its answer (dbus-monitor's time stamps on the session bus), the overlays;
# then RUNS calls of the screenshot portal alone, for what of the figure is the portal's.
#   wayland_capture.py PROGRAM [RUNS]
import json
import os
import queue
import re
import socket
import struct
import subprocess
import sys
import threading
import time

MAGIC = b"i3-ipc"
GET_TREE, SUBSCRIBE, GET_OUTPUTS = 4, 2, 3
TIMEOUT_S = 30


class Sway:
    def __init__(self):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(os.environ["SWAYSOCK"])

    def send(self, kind, payload=b""):
        self.sock.sendall(MAGIC + struct.pack("<II", len(payload), kind) + payload)

    def read(self):
        header = self._exactly(len(MAGIC) + 8)
        length, kind = struct.unpack("<II", header[len(MAGIC):])
        return kind, json.loads(self._exactly(length))

    def ask(self, kind, payload=b""):
        self.send(kind, payload)
        return self.read()[1]

    def _exactly(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise EOFError("sway closed its IPC socket")
            data += chunk
        return data


def fullscreen_outputs(tree, pid, output=None):
    """The outputs on which a full-screen window of `pid` covers the output, from sway's tree."""
    found = set()
    if tree["type"] == "output":
        output = tree
    if tree.get("pid") == pid and tree.get("fullscreen_mode") and output is not None:
        if content_rect(tree) == rect_of(output):
            found.add(output["name"])
    for child in tree.get("nodes", []) + tree.get("floating_nodes", []):
        found |= fullscreen_outputs(child, pid, output)
    return found


def rect_of(node):
    r = node["rect"]
    return (r["x"], r["y"], r["width"], r["height"])


def content_rect(node):
    # As the tests read it: the content inside the container's rect.
    outer, inner = node["rect"], node["window_rect"]
    return (outer["x"] + inner["x"], outer["y"] + inner["y"], inner["width"], inner["height"])


class Windows:
    """The program's sway windows as its window events tell them, each stamped on arrival."""

    def __init__(self):
        self.pid = None  # set once the program runs; events queue until then
        self.events = queue.Queue()
        self.live = {}  # container id -> full screen
        sway = Sway()
        if not sway.ask(SUBSCRIBE, b'["window"]').get("success"):
            sys.exit("sway refused the window subscription")
        threading.Thread(target=self._listen, args=(sway,), daemon=True).start()

    def _listen(self, sway):
        while True:
            _, event = sway.read()
            self.events.put((time.monotonic(), event))

    # Applies events until `done(self)` holds; the arrival time of the event that made it so.
    def wait(self, done, what):
        deadline = time.monotonic() + TIMEOUT_S
        while not done(self):
            left = deadline - time.monotonic()
            if left <= 0:
                sys.exit(f"timed out waiting for {what}; the program's windows: {self.live}")
            try:
                at, event = self.events.get(timeout=left)
            except queue.Empty:
                continue
            node = event.get("container", {})
            if node.get("pid") != self.pid:
                continue
            if event["change"] == "close":
                self.live.pop(node["id"], None)
            else:
                self.live[node["id"]] = node.get("fullscreen_mode", 0) != 0
            self.last = at
        return self.last

    def overlays(self):
        return sum(1 for fullscreen in self.live.values() if fullscreen)

    def main_window(self):
        return any(not fullscreen for fullscreen in self.live.values())


def portal_screenshot_ms(count):
    """The screenshot portal alone, as the program calls it: call to the Response signal."""
    from gi.repository import Gio, GLib

    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    sender = bus.get_unique_name()[1:].replace(".", "_")
    times = []
    for i in range(count):
        token = f"kesto_bench_{i}"
        loop = GLib.MainLoop()
        answer = {}

        def respond(_bus, _sender, _path, _interface, _signal, params):
            answer["code"], answer["results"] = params.unpack()
            answer["at"] = time.monotonic()
            loop.quit()

        # Subscribed before the call, so that a quick answer is not lost.
        subscription = bus.signal_subscribe(
            None, "org.freedesktop.portal.Request", "Response",
            f"/org/freedesktop/portal/desktop/request/{sender}/{token}", None,
            Gio.DBusSignalFlags.NONE, respond)
        options = {"handle_token": GLib.Variant("s", token), "interactive": GLib.Variant("b", False)}
        start = time.monotonic()
        bus.call_sync("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                      "org.freedesktop.portal.Screenshot", "Screenshot",
                      GLib.Variant("(sa{sv})", ("", options)), None, Gio.DBusCallFlags.NONE,
                      TIMEOUT_S * 1000, None)
        timer = GLib.timeout_add(TIMEOUT_S * 1000, loop.quit)
        loop.run()
        GLib.source_remove(timer)
        bus.signal_unsubscribe(subscription)
        if answer.get("code") != 0:
            sys.exit(f"the portal gave no screenshot: {answer}")
        times.append((answer["at"] - start) * 1000)
        uri = answer["results"].get("uri", "")
        if uri.startswith("file://"):
            os.remove(GLib.filename_from_uri(uri)[0])
        time.sleep(0.3)
    return times


class PortalCalls:
    """The program's screenshot calls and their answers, by dbus-monitor's own time stamps."""

    def __init__(self):
        self.monitor = subprocess.Popen(
            ["stdbuf", "-oL", "dbus-monitor", "--session",
             "type='method_call',interface='org.freedesktop.portal.Screenshot',member='Screenshot'",
             "type='signal',interface='org.freedesktop.portal.Request',member='Response'"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.seen = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.monitor.stdout:
            found = re.match(r"\S.* time=([0-9.]+) .*member=(Screenshot|Response)$", line.strip())
            if found:
                self.seen.put((found.group(2), float(found.group(1))))

    # The first call after `since` (wall-clock time) and its answer.
    def after(self, since):
        call = None
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            try:
                name, at = self.seen.get(timeout=0.1)
            except queue.Empty:
                continue
            if at < since:
                continue
            if name == "Screenshot" and call is None:
                call = at
            elif name == "Response" and call is not None:
                return call, at
        sys.exit("dbus-monitor saw no screenshot call and answer")

    def stop(self):
        self.monitor.terminate()
        self.monitor.wait(5)


def percentile(values, p):
    # As bench_desktop rounds it.
    values = sorted(values)
    return values[min(len(values) - 1, int(p * (len(values) - 1) + 0.5))]


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def main():
    program = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    sway = Sway()
    outputs = {o["name"]: rect_of(o) for o in sway.ask(GET_OUTPUTS) if o["active"]}
    env = dict(os.environ, QT_QPA_PLATFORM="wayland")
    print(f"load {load()} at start; outputs {outputs}", flush=True)

    windows = Windows()
    calls = PortalCalls()
    app = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL)
    windows.pid = app.pid
    try:
        windows.wait(lambda w: w.main_window(), "the main window")
        time.sleep(1)  # the program's work after its first show
        hidden, shown, gone = [], [], []
        to_call, portal_call, to_overlays = [], [], []
        for i in range(runs + 1):
            start, start_wall = time.monotonic(), time.time()
            ask = subprocess.Popen([program, "--capture"], env=env, stdout=subprocess.DEVNULL)
            # The main window leaves first (the asking process's start and the request in it),
            # then the snapshot through the portal and the overlays.
            hidden.append((windows.wait(lambda w: not w.main_window(), "the main window to leave")
                           - start) * 1000)
            at = windows.wait(lambda w: w.overlays() >= len(outputs), "the overlays")
            shown.append((at - start) * 1000)
            # Placed a moment after the map: they must cover every output, one each.
            deadline = time.monotonic() + 2
            while fullscreen_outputs(sway.ask(GET_TREE), app.pid) != set(outputs):
                if time.monotonic() > deadline:
                    sys.exit(f"the overlays do not cover every output: {sway.ask(GET_TREE)}")
                time.sleep(0.01)
            ask.wait(TIMEOUT_S)
            call, answer = calls.after(start_wall)
            to_call.append((call - start_wall) * 1000 - hidden[-1])
            portal_call.append((answer - call) * 1000)
            to_overlays.append(shown[-1] - (answer - start_wall) * 1000)
            escape = time.monotonic()
            subprocess.run(["wtype", "-s", "200", "-k", "Escape"], check=True)
            # wtype's own 200 ms pause comes before the key.
            at = windows.wait(lambda w: not w.overlays(), "the overlays to leave")
            gone.append((at - escape) * 1000 - 200)
            windows.wait(lambda w: w.main_window(), "the main window to come back")
            time.sleep(0.3)
        phases = (
            ("capture_overlay_ms", shown),
            ("capture_main_window_gone_ms", hidden),
            ("phase_gone_to_portal_call_ms", to_call),
            ("phase_portal_call_ms", portal_call),
            ("phase_portal_answer_to_overlays_ms", to_overlays),
        )
        for name, ms in phases:
            warm = ms[1:]
            print(f"{name} first {ms[0]:.0f} (the one that starts the portal)")
            print(
                f"{name} warm p50 {percentile(warm, 0.5):.0f} p95 {percentile(warm, 0.95):.0f} "
                f"max {max(warm):.0f} ({len(warm)} captures)"
            )
        print(f"esc_to_overlays_gone_ms (wtype's start included) p50 {percentile(gone, 0.5):.0f} max {max(gone):.0f}")
        portal = portal_screenshot_ms(runs)
        print(
            f"portal_screenshot_ms alone p50 {percentile(portal, 0.5):.0f} "
            f"p95 {percentile(portal, 0.95):.0f} max {max(portal):.0f} ({len(portal)} calls)"
        )
        print(f"load {load()} at the end", flush=True)
    finally:
        calls.stop()
        app.terminate()
        app.wait(5)


if __name__ == "__main__":
    main()
