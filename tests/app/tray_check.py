#!/usr/bin/python3
'''Drives the tray of the tray window program (tests/app/helpers/tray_window.cpp) on a private
session bus, as a panel does: with a StatusNotifierWatcher of python3-dbusmock ("watcher") the
icon's left, middle and right buttons through the item's Activate, SecondaryActivate and
ContextMenu; without one ("none") the program must not hide. Run under xvfb-run: Qt's tray
needs its xcb platform. Arguments: the program, the watcher template, "watcher" or "none".
Says what failed on standard error and exits non-zero; exits 0 when every answer came.'''

import os
import queue
import subprocess
import sys
import threading
import time

import dbus

TIMEOUT = 30


def fail(text):
    sys.stderr.write(f'tray_check: {text}\n')
    sys.exit(1)


def lines_of(stream):
    found = queue.Queue()

    def pump():
        for line in stream:
            found.put(line.rstrip('\n'))
    threading.Thread(target=pump, daemon=True).start()
    return found


def expect(lines, wanted):
    for want in wanted:
        try:
            got = lines.get(timeout=TIMEOUT)
        except queue.Empty:
            fail(f'no "{want}" from the program')
        if got != want:
            fail(f'the program said "{got}", not "{want}"')


def until(test, what):
    end = time.time() + TIMEOUT
    while time.time() < end:
        value = test()
        if value:
            return value
        time.sleep(0.05)
    fail(f'no {what}')


def main():
    program, template, mode = sys.argv[1:4]
    daemon = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--print-address=1'],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    children = [daemon]
    try:
        address = daemon.stdout.readline().strip()
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, QT_QPA_PLATFORM='xcb')
        bus = dbus.bus.BusConnection(address)
        if mode == 'watcher':
            children.append(subprocess.Popen([sys.executable, '-m', 'dbusmock', '--template', template], env=env,
                                             stdout=subprocess.DEVNULL))
            until(lambda: bus.name_has_owner('org.kde.StatusNotifierWatcher'), 'watcher on the bus')
        tray = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, text=True)
        children.append(tray)
        lines = lines_of(tray.stdout)
        if mode == 'none':
            expect(lines, ['minimise'])
            return
        watcher = bus.get_object('org.kde.StatusNotifierWatcher', '/StatusNotifierWatcher')

        def registrations():
            calls = watcher.GetCalls(dbus_interface='org.freedesktop.DBus.Mock')
            return [str(args[0]) for _, method, args in calls if method == 'RegisterStatusNotifierItem']

        def press(button, count, answers):
            expect(lines, ['tray'])
            name = until(lambda: len(registrations()) >= count and registrations()[-1], f'item registration {count}')
            service, _, path = name.partition('/')
            item = bus.get_object(service, '/' + path if path else '/StatusNotifierItem')
            getattr(item, button)(0, 0, dbus_interface='org.kde.StatusNotifierItem')
            expect(lines, answers)

        press('Activate', 1, ['show'])
        press('SecondaryActivate', 2, ['show'])
        press('ContextMenu', 3, ['set 512', 'tell ClipMonDisable'])
        item_calls = registrations()
        item = bus.get_object(item_calls[-1].partition('/')[0], '/StatusNotifierItem')
        item.ContextMenu(0, 0, dbus_interface='org.kde.StatusNotifierItem')
        expect(lines, ['set 2', 'tell ClipMonEnable'])
    finally:
        for child in reversed(children):
            child.kill()
            child.wait()


main()
