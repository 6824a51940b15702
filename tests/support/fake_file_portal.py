#!/usr/bin/env python3
"""A stand-in for the desktop portal's file chooser on the session bus (DBUS_SESSION_BUS_ADDRESS).

OpenFile answers at once with its request path and then emits Response on it: code 0 with the file URIs of the
paths in FAKE_PORTAL_PATHS (separated by newlines), or code 1 (cancelled) when that variable is "CANCEL". Each call's
title and options are appended as one line to FAKE_PORTAL_LOG, with " current_folder=<path>" when the call gives one
(the path's bytes up to their NUL, marked "unterminated" when the NUL is missing).
"""
import os
import urllib.parse

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PATH = "/org/freedesktop/portal/desktop"


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass


class FileChooser(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus

    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}", out_signature="o",
                         sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None):
        token = str(options.get("handle_token", "t"))
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        with open(os.environ.get("FAKE_PORTAL_LOG", "/dev/null"), "a", encoding="utf-8") as log:
            line = "%s multiple=%s directory=%s" % (title, bool(options.get("multiple", False)),
                                                   bool(options.get("directory", False)))
            if "current_folder" in options:
                folder = bytes(bytearray(options["current_folder"]))
                line += " current_folder=" + (os.fsdecode(folder[:-1]) if folder.endswith(b"\0")
                                              else "unterminated " + os.fsdecode(folder))
            log.write(line + "\n")
        request = Request(self.bus, path)
        answer = os.environ.get("FAKE_PORTAL_PATHS", "")

        def respond():
            if answer == "CANCEL":
                request.Response(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
            else:
                uris = ["file://" + urllib.parse.quote(p) for p in answer.split("\n") if p]
                request.Response(dbus.UInt32(0), dbus.Dictionary(
                    {"uris": dbus.Array(uris, signature="s")}, signature="sv"))
            return False

        GLib.idle_add(respond)
        return dbus.ObjectPath(path)


DBusGMainLoop(set_as_default=True)
session = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.portal.Desktop", session)
chooser = FileChooser(session)
GLib.MainLoop().run()
