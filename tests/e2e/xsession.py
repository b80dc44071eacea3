"""What the scripts of this folder share: the real Corvello started on the X
server that xvfb-run put around the script, in a private set of folders,
driven with xdotool as a person would (keys, typed text, clicks), pictures
of the screen with ImageMagick's import, and a reader of the program's
table files.

A script makes one Session, starts the program with start(), logs in with
log_in() (first_start() does both on fresh folders) and ends it with close();
the helpers below it work on any window.
"""

import argparse
import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def run(*args, check=True, timeout=30):
    return subprocess.run(args, check=check, timeout=timeout, capture_output=True, text=True)


def visible(name):
    return run("xdotool", "search", "--onlyvisible", "--name", name, check=False).stdout.split()


def wait_window(name, timeout=20.0):
    """The id of the first visible window whose title contains name."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        ids = visible(name)
        if ids:
            return ids[-1]
        time.sleep(0.2)
    raise AssertionError("no window named %r" % name)


def wait_gone(name, timeout=10.0):
    deadline = time.time() + timeout
    while visible(name):
        assert time.time() < deadline, "the window %r stays" % name
        time.sleep(0.2)


def focus(window, wm):
    if wm:
        run("xdotool", "windowactivate", "--sync", window, check=False)
    else:
        run("xdotool", "windowfocus", "--sync", window, check=False)
    time.sleep(0.3)


def key(name, pause=0.6):
    run("xdotool", "key", name)
    time.sleep(pause)


_bound = set()


def bind_keys(text):
    """Gives each letter of text that has no key (Cyrillic on Xvfb's keymap)
    a spare keycode of its own, lower and upper case. xdotool would otherwise
    remap a scratch key just before each such letter, and a program that has
    not yet taken in the new map reads the key with the old one: a letter,
    most often the first, goes missing."""
    pairs = sorted({(c.lower(), c.upper()) for c in text if ord(c) > 0x7F} - _bound)
    if not pairs:
        return
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    assert display, "no display"
    low, high, per = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    x11.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
    count = high.value - low.value + 1
    keymap = x11.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per))
    spare = [low.value + i for i in range(count) if not any(keymap[i * per.value + j] for j in range(per.value))]
    x11.XFree(keymap)
    # Without room the rest is left to xdotool's own remapping.
    for code, (lower, upper) in zip(spare, pairs):
        syms = (ctypes.c_ulong * 2)(0x01000000 | ord(lower), 0x01000000 | ord(upper))
        x11.XChangeKeyboardMapping(display, code, 2, syms, 1)
        _bound.add((lower, upper))
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    time.sleep(0.5)  # the program takes in the new map before the keys come


def type_text(text):
    bind_keys(text)
    run("xdotool", "type", "--delay", "60", text)
    time.sleep(0.4)


def click(window, x, y, pause=0.6):
    """A left click at (x, y) of the window's client area."""
    run("xdotool", "mousemove", "--window", window, str(x), str(y))
    time.sleep(0.2)
    run("xdotool", "click", "1")
    time.sleep(pause)


def screenshot(path):
    run("import", "-window", "root", path)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def _send_client_message(window, message_type, data, to_root=False):
    """A ClientMessage of format 32 about window: to the window itself, or
    to the root window as a pager asks the window manager."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    assert display, "no display"
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(window)
    event.xclient.message_type = x11.XInternAtom(display, message_type, 0)
    event.xclient.format = 32
    for i, item in enumerate(data):
        event.xclient.data[i] = x11.XInternAtom(display, item, 0) if isinstance(item, bytes) else item
    if to_root:
        # SubstructureRedirectMask | SubstructureNotifyMask
        x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, (1 << 20) | (1 << 19), ctypes.byref(event))
    else:
        x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def request_close(window):
    """WM_DELETE_WINDOW, as a window manager's close box sends it (works
    without a window manager too)."""
    _send_client_message(window, b"WM_PROTOCOLS", [b"WM_DELETE_WINDOW", 0])  # 0: CurrentTime


def set_maximised(window, on):
    """_NET_WM_STATE to the root window, as a task bar asks the window
    manager to maximise a window or give it its own size back."""
    # add (1) or remove (0) both maximised states; 2: a pager or task bar asks
    _send_client_message(window, b"_NET_WM_STATE",
                         [1 if on else 0, b"_NET_WM_STATE_MAXIMIZED_VERT", b"_NET_WM_STATE_MAXIMIZED_HORZ", 2],
                         to_root=True)
    time.sleep(1.0)


def client_geometry(window):
    """(x, y, width, height) of a window's client area on the screen (the
    place as xdotool tells it: in a window manager's frame it may count the
    frame's offset twice, so only compare it with itself)."""
    out = run("xdotool", "getwindowgeometry", "--shell", window).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def resize_client(window, width, height):
    """The window's client made width x height, as a person drags a border."""
    deadline = time.time() + 10
    while client_geometry(window)[2:] != (width, height):
        assert time.time() < deadline, "the window stays %r" % (client_geometry(window),)
        run("xdotool", "windowsize", "--sync", window, str(width), str(height), check=False)
        time.sleep(0.5)
    time.sleep(1.0)


def read_table(path):
    """The rows of a table file, each a list of texts. A file is, for each
    row, an unsigned LEB128 record length and the record: a field count, then
    per field a length and that many bytes of UTF-8 (surrogate halves written
    one by one, hence surrogatepass)."""
    with open(path, "rb") as f:
        data = f.read()
    pos = 0

    def varint():
        nonlocal pos
        value, shift = 0, 0
        while True:
            assert pos < len(data) and shift < 35, "%s: a varint runs past the end" % path
            byte = data[pos]
            pos += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                return value

    rows = []
    while pos < len(data):
        end = varint()
        end += pos
        assert end <= len(data), "%s: a record runs past the end" % path
        fields = []
        for _ in range(varint()):
            n = varint()
            assert pos + n <= end, "%s: a field runs past its record" % path
            fields.append(data[pos:pos + n].decode("utf-8", "surrogatepass"))
            pos += n
        assert pos == end, "%s: a record holds more than its fields" % path
        rows.append(fields)
    return rows


def run_script(main):
    """Runs a script's main: a failed check ends it with one line on stderr
    and the exit code 1."""
    try:
        main()
    except AssertionError as e:
        print("FAILED:", e, file=sys.stderr)
        sys.exit(1)


# What openbox's usual theme (Clearlooks, title layout NLIMC, 8 pt bold
# title) puts beside the title: the icon, three buttons, their gaps and the
# frame's padding. Measured on that theme: a title this much narrower than
# the window is drawn whole, one pixel less and it is cut in the middle.
OPENBOX_TITLE_ROOM = 115


def title_width(text):
    """The width of text in openbox's title font (sans, bold, 8 pt), as
    fontconfig picks it, at the server's 96 dpi."""
    font = run("fc-match", "-f", "%{file}", "sans:bold").stdout.strip()
    out = run("convert", "-font", font, "-pointsize", "8", "-density", "96", "label:" + text,
              "-format", "%w", "info:").stdout
    return int(out)


def client_width(window):
    info = run("xwininfo", "-id", window).stdout
    return int(re.search(r"Width:\s+(\d+)", info).group(1))


def check_whole_title(session, window, title):
    """Under openbox the window is wide enough for its whole title."""
    if session.wm == "openbox":
        need = title_width(title) + OPENBOX_TITLE_ROOM
        width = client_width(window)
        assert width >= need, "%s: the window is %d px wide, its whole title needs %d" % (title, width, need)


def session_from_arguments(prefix=""):
    """The Session the command line names (--program, --artifacts, --wm); its
    pictures go to <prefix>with-<wm> or <prefix>without-wm."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--wm", default="")
    args = parser.parse_args()
    name = prefix + ("with-" + args.wm if args.wm else "without-wm")
    return Session(args.program, args.artifacts, name, args.wm)


class Session:
    """The program's private folders, its log and the window manager, for one
    script; the log-in and the close as a person does them."""

    def __init__(self, program, artifacts, name, wm="", user="Анна", password="abc123"):
        self.program, self.wm, self.user, self.password = program, wm, user, password
        # The program's folder: the default tables and the printer beside it.
        self.folder = os.path.dirname(os.path.abspath(program))
        assert os.path.isdir(os.path.join(self.folder, "DATA")), "DATA beside the program"
        assert os.access(os.path.join(self.folder, "Vesdrin"), os.X_OK), "Vesdrin beside the program"
        self.shots = os.path.join(artifacts, name)
        shutil.rmtree(self.shots, ignore_errors=True)
        os.makedirs(self.shots)
        self.root = tempfile.mkdtemp(prefix="corvello-e2e-")
        self.env = dict(os.environ)
        # A runtime folder of its own: the single-instance lock of a Corvello
        # the developer runs must not turn this copy into a second one.
        self.env.update({"XDG_DATA_HOME": os.path.join(self.root, "data"),
                         "TMPDIR": os.path.join(self.root, "tmp"),
                         "HOME": os.path.join(self.root, "home"),
                         "XDG_RUNTIME_DIR": os.path.join(self.root, "run"),
                         "QT_QPA_PLATFORM": "xcb", "LC_ALL": "C.UTF-8",
                         # The printer writes its pages here, never to a
                         # printer the machine may have.
                         "VESDRIN_PDF": os.path.join(self.root, "printed.pdf")})
        for d in ("tmp", "home", "run"):
            os.makedirs(os.path.join(self.root, d), mode=0o700)
        self.base = os.path.join(self.root, "data", "Hestovar", "BASE")
        self.wm_process = None
        if wm:
            self.wm_process = subprocess.Popen([wm], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.0)
        self.log_path = os.path.join(self.shots, "program.log")
        self.log = open(self.log_path, "w")
        self.process = None

    def shot(self, name):
        path = os.path.join(self.shots, name)
        screenshot(path)
        return path

    def focus(self, window):
        focus(window, self.wm)

    def start(self):
        self.process = subprocess.Popen([self.program], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        return self.process

    def log_in(self, shot, first, wrong=None):
        """The log-in window: on a first start the name is typed over the
        offered text; later the last user is offered. Tab to the password,
        Enter. A wrong password first is refused ("Неправильный пароль",
        closed with Enter) and the password edit is ready for the next try.
        On a first start the information dialog that shows over the loaded
        window is closed with Enter. Returns the main window."""
        window = wait_window("Выберите пользователя")
        time.sleep(0.5)
        self.shot(shot)
        self.focus(window)
        if first:
            type_text(self.user)
        key("Tab")
        if wrong:
            type_text(wrong)
            key("Return")
            error = wait_window("Ошибка", timeout=10)
            self.shot("login-wrong-password.png")
            self.focus(error)
            key("Return")
            wait_gone("Ошибка")
            assert wait_window("Выберите пользователя") == window, "the log-in window stays"
            self.focus(window)
        type_text(self.password)
        key("Return")
        try:
            wait_gone("Выберите пользователя")
            return wait_window("Пользователь: " + self.user)
        except AssertionError:
            self.shot("login-failed.png")
            raise

    def first_start(self, dialog_shot="first-start.png"):
        """A first start on the fresh folders: the program started, the first
        user logged in, the information dialog over the loaded window closed.
        Returns the main window."""
        self.start()
        main_window = self.log_in("login-first-start.png", True)
        self.close_first_start_dialog(dialog_shot)
        return main_window

    def add_kind(self, main_window, kind, shot=None):
        """The bases page (F7) and a kind by the tool bar's button: its name
        typed into the helper window (shot taken before Enter). The focus is
        back on the main window, in the kind's first name."""
        key("F7")
        click(main_window, 409, 34)  # "Добавить вид расхода" on the tool bar
        helper = wait_window("Введите название вида расхода")
        self.focus(helper)
        type_text(kind)
        if shot:
            self.shot(shot)
        key("Return")
        wait_gone("Введите название вида расхода")
        self.focus(main_window)

    def fill_screen(self, main_window):
        """Clicks are aimed at places of the maximised window as openbox
        shows it (the screen less its title bar). With no window manager
        nobody maximises it: it is given that size as a person would drag it."""
        if not self.wm:
            run("xdotool", "windowmove", "--sync", main_window, "0", "0", check=False)
            run("xdotool", "windowsize", "--sync", main_window, "1280", "1003", check=False)
            time.sleep(0.8)

    def close_first_start_dialog(self, shot):
        dialog = wait_window("О программе")
        time.sleep(0.5)
        self.shot(shot)
        self.focus(dialog)
        key("Return")
        wait_gone("О программе")

    def close(self, main_window):
        """F10, else the close box's request; Enter for the default "Да".
        Waits for the program's end and checks its exit code."""
        self.focus(main_window)
        key("F10")
        try:
            question = wait_window("Подтвердите", timeout=3)
        except AssertionError:
            request_close(main_window)
            question = wait_window("Подтвердите", timeout=10)
        self.shot("close-question.png")
        self.focus(question)
        key("Return")
        code = self.process.wait(timeout=30)
        assert code == 0, "exit code %d" % code

    def finish(self, ok):
        """Stops what is still running (by its own handle); the private
        folders go only when the run passed, so a failure can be looked at."""
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.wm_process:
            self.wm_process.terminate()
            self.wm_process.wait()
        self.log.close()
        if ok:
            shutil.rmtree(self.root)
        else:
            print("data folders kept in", self.root)

    def log_text(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()
