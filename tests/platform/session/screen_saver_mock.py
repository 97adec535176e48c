'''A session's org.freedesktop.ScreenSaver for python3-dbusmock: Inhibit hands out cookies,
UnInhibit takes them back, Holders counts the cookies out.'''

BUS_NAME = 'org.freedesktop.ScreenSaver'
MAIN_OBJ = '/org/freedesktop/ScreenSaver'
MAIN_IFACE = 'org.freedesktop.ScreenSaver'
SYSTEM_BUS = False


def load(mock, _parameters):
    mock.cookies = set()
    mock.next_cookie = 1
    mock.AddMethods(MAIN_IFACE, [
        ('Inhibit', 'ss', 'u', 'ret = self.next_cookie; self.cookies.add(ret); self.next_cookie += 1'),
        ('UnInhibit', 'u', '', 'self.cookies.discard(args[0])'),
        ('Holders', '', 'u', 'ret = len(self.cookies)'),
    ])
