#!/usr/bin/python3
# A stand-in for the desktop's notification service on a private test bus.
# Each call it receives is printed as one JSON line; the image hint is
# printed as its header and its number of bytes. --caps lists the
# capabilities; --notify says how Notify answers: ok, error, or silent (no
# answer at all).
import argparse
import json

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

IFACE = "org.freedesktop.Notifications"

parser = argparse.ArgumentParser()
parser.add_argument("--address", required=True)
parser.add_argument("--caps", default="body")
parser.add_argument("--caps-answer", default="ok", choices=["ok", "error"])
parser.add_argument("--notify", default="ok", choices=["ok", "error", "silent"])
args = parser.parse_args()

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(args.address)


def record(obj):
    print(json.dumps(obj, sort_keys=True), flush=True)


class Notifications(dbus.service.Object):
    count = 0

    @dbus.service.method(IFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        record({"call": "GetCapabilities"})
        if args.caps_answer == "error":
            raise dbus.exceptions.DBusException("broken", name="org.freedesktop.DBus.Error.Failed")
        return [c for c in args.caps.split(",") if c]

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u", async_callbacks=("ok", "err"))
    def Notify(self, app, replaces, icon, summary, body, actions, hints, expire, ok, err):
        rec = {"call": "Notify", "app": str(app), "replaces": int(replaces), "icon": str(icon),
               "summary": str(summary), "body": str(body), "actions": [str(a) for a in actions],
               "hints": sorted(str(k) for k in hints.keys()), "expire": int(expire)}
        if "image-data" in hints:
            w, h, stride, alpha, bps, channels, data = hints["image-data"]
            rec["image"] = [int(w), int(h), int(stride), bool(alpha), int(bps), int(channels), len(data)]
        record(rec)
        if args.notify == "silent":
            return
        if args.notify == "error":
            err(dbus.exceptions.DBusException("no", name="org.freedesktop.DBus.Error.Failed"))
            return
        Notifications.count += 1
        ok(dbus.UInt32(Notifications.count))


service = Notifications(bus, "/org/freedesktop/Notifications")
name = dbus.service.BusName("org.freedesktop.Notifications", bus)
print("ready", flush=True)
GLib.MainLoop().run()
