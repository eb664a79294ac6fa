#!/usr/bin/python3
# A stand-in for logind's manager on a private test bus. It answers CanSuspend
# as told (a word, "error" or "silent" for no answer at all) and records each
# Suspend request on standard output; it never suspends anything.
import argparse

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

IFACE = "org.freedesktop.login1.Manager"

parser = argparse.ArgumentParser()
parser.add_argument("--address", required=True)
parser.add_argument("--can-suspend", default="yes")
parser.add_argument("--suspend", default="ok", choices=["ok", "error"])
args = parser.parse_args()

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(args.address)


class Manager(dbus.service.Object):
    @dbus.service.method(IFACE, in_signature="", out_signature="s", async_callbacks=("ok", "err"))
    def CanSuspend(self, ok, err):
        print("CanSuspend", flush=True)
        if args.can_suspend == "silent":
            return
        if args.can_suspend == "error":
            err(dbus.exceptions.DBusException("denied", name="org.freedesktop.DBus.Error.AccessDenied"))
            return
        ok(args.can_suspend)

    @dbus.service.method(IFACE, in_signature="b", out_signature="")
    def Suspend(self, interactive):
        print("Suspend interactive=" + ("true" if interactive else "false"), flush=True)
        if args.suspend == "error":
            raise dbus.exceptions.DBusException("refused", name="org.freedesktop.login1.OperationInProgress")


manager = Manager(bus, "/org/freedesktop/login1")
name = dbus.service.BusName("org.freedesktop.login1", bus)
print("ready", flush=True)
GLib.MainLoop().run()
