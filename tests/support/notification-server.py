#!/usr/bin/python3
# A desktop notification server for tests: owns org.freedesktop.Notifications on the session
# bus and appends every notification's application, title and body, as one JSON line, to the
# file named by QV_NOTIFICATIONS before it answers. Ends when the bus goes away.
import json
import os

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = 'org.freedesktop.Notifications'


class Server(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, '/org/freedesktop/Notifications')
        self.shown = 0

    @dbus.service.method(INTERFACE, in_signature='susssasa{sv}i', out_signature='u')
    def Notify(self, app, replaces, icon, title, body, actions, hints, timeout):
        with open(os.environ['QV_NOTIFICATIONS'], 'a', encoding='utf-8') as record:
            record.write(json.dumps({'app': str(app), 'title': str(title), 'body': str(body)}) + '\n')
        self.shown += 1
        return self.shown

    @dbus.service.method(INTERFACE, in_signature='', out_signature='as')
    def GetCapabilities(self):
        return ['body']

    @dbus.service.method(INTERFACE, in_signature='', out_signature='ssss')
    def GetServerInformation(self):
        return ('recorder', 'quillon-tests', '1', '1.2')

    @dbus.service.method(INTERFACE, in_signature='u', out_signature='')
    def CloseNotification(self, shown):
        pass


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
bus.set_exit_on_disconnect(True)
name = dbus.service.BusName(INTERFACE, bus)
server = Server(bus)
GLib.MainLoop().run()
