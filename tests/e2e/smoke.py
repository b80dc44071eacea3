#!/usr/bin/env python3
"""The real Corvello on a real X server (started by xvfb-run around this
script), driven from outside as a person would. A first start on a fresh
data folder: the log-in window comes first, the first administrator's name
and password are typed into it, the first-start dialog shows over the loaded
window, every page is switched with F2-F7, and F10 (else the window's close
request) answered with Enter (the default "Да") ends the program. The files
it wrote are checked with Python's own readers (configparser, zipfile). A
second start logs in as that user, a wrong password refused first, and
closes the same way.
Screenshots of the log-in window and of every page are kept in the
artefacts folder.

Run with a window manager (--wm openbox: activation matters to the forms)
and without one: the program must come up and work either way.
"""

import argparse
import configparser
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile


def run(*args, check=True, timeout=30):
    return subprocess.run(args, check=check, timeout=timeout, capture_output=True, text=True)


def wait_window(name, timeout=20.0):
    """The id of the first visible window whose title contains name."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        r = run("xdotool", "search", "--onlyvisible", "--name", name, check=False)
        ids = r.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.2)
    raise AssertionError("no window named %r" % name)


def focus(window, wm):
    if wm:
        run("xdotool", "windowactivate", "--sync", window, check=False)
    else:
        run("xdotool", "windowfocus", "--sync", window, check=False)
    time.sleep(0.3)


def key(name):
    run("xdotool", "key", name)
    time.sleep(0.6)


def type_text(text):
    run("xdotool", "type", "--delay", "60", text)
    time.sleep(0.4)


def wait_gone(name, timeout=10.0):
    deadline = time.time() + timeout
    while run("xdotool", "search", "--onlyvisible", "--name", name, check=False).stdout.strip():
        assert time.time() < deadline, "the window %r stays" % name
        time.sleep(0.2)


def screenshot(path):
    run("import", "-window", "root", path)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def request_close(window):
    """WM_DELETE_WINDOW, as a window manager's close box sends it (works
    without a window manager too)."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    assert display, "no display"
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(window)
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--wm", default="")
    args = parser.parse_args()

    name = "with-" + args.wm if args.wm else "without-wm"
    # The program's folder: the default tables and the printer beside it.
    folder = os.path.dirname(os.path.abspath(args.program))
    assert os.path.isdir(os.path.join(folder, "DATA")), "DATA beside the program"
    assert os.access(os.path.join(folder, "Vesdrin"), os.X_OK), "Vesdrin beside the program"
    shots = os.path.join(args.artifacts, name)
    shutil.rmtree(shots, ignore_errors=True)
    os.makedirs(shots)
    root = tempfile.mkdtemp(prefix="corvello-e2e-")
    env = dict(os.environ)
    # A runtime folder of its own: the single-instance lock of a Corvello the
    # developer runs must not turn this copy into a second one.
    env.update({"XDG_DATA_HOME": os.path.join(root, "data"), "TMPDIR": os.path.join(root, "tmp"),
                "HOME": os.path.join(root, "home"), "XDG_RUNTIME_DIR": os.path.join(root, "run"),
                "QT_QPA_PLATFORM": "xcb", "LC_ALL": "C.UTF-8"})
    for d in ("tmp", "home", "run"):
        os.makedirs(os.path.join(root, d), mode=0o700)

    wm = None
    if args.wm:
        wm = subprocess.Popen([args.wm], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
    log = open(os.path.join(shots, "program.log"), "w")
    user, password = "Анна", "abc123"

    def start():
        return subprocess.Popen([args.program], env=env, stdout=log, stderr=subprocess.STDOUT)

    def log_in(shot, first, wrong=None):
        """The log-in window: on a first start the name is typed over the
        offered text; later the last user is offered. Tab to the password,
        Enter. A wrong password first is refused ("Неправильный пароль",
        closed with Enter) and the password edit is ready for the next try.
        Returns the main window."""
        window = wait_window("Выберите пользователя")
        time.sleep(0.5)
        screenshot(os.path.join(shots, shot))
        focus(window, args.wm)
        if first:
            type_text(user)
        key("Tab")
        if wrong:
            type_text(wrong)
            key("Return")
            error = wait_window("Ошибка", timeout=10)
            screenshot(os.path.join(shots, "login-wrong-password.png"))
            focus(error, args.wm)
            key("Return")
            wait_gone("Ошибка")
            assert wait_window("Выберите пользователя") == window, "the log-in window stays"
            focus(window, args.wm)
        type_text(password)
        key("Return")
        wait_gone("Выберите пользователя")
        return wait_window("Пользователь: " + user)

    def close(main_window):
        """F10, else the close box's request; Enter for the default "Да"."""
        focus(main_window, args.wm)
        key("F10")
        try:
            question = wait_window("Подтвердите", timeout=3)
        except AssertionError:
            request_close(main_window)
            question = wait_window("Подтвердите", timeout=10)
        screenshot(os.path.join(shots, "close-question.png"))
        focus(question, args.wm)
        key("Return")

    program = start()
    try:
        # A first start: the log-in window, then the information dialog over
        # the loaded window.
        main_window = log_in("login-first-start.png", True)
        dialog = wait_window("О программе")
        time.sleep(0.5)
        screenshot(os.path.join(shots, "0-first-start.png"))
        focus(dialog, args.wm)
        key("Return")
        wait_gone("О программе")

        # Every page by its key, each one on the screen.
        focus(main_window, args.wm)
        pages = [("F3", "1-incomes"), ("F4", "2-debts"), ("F5", "3-plans"), ("F6", "4-analysis"),
                 ("F7", "5-bases"), ("F2", "0-expenses")]
        sizes = set()
        for k, page in pages:
            key(k)
            path = os.path.join(shots, "page-%s.png" % page)
            screenshot(path)
            sizes.add(os.path.getsize(path))
        assert len(sizes) >= 5, "the pages look alike: %r" % sizes

        # A second copy asks the first to show itself and ends with 0 at once;
        # with a window manager the minimised main window comes back.
        before = run("xdotool", "search", "--onlyvisible", "--name", "Tolvaria").stdout.split()
        if args.wm:
            run("xdotool", "windowminimize", "--sync", main_window, check=False)
        second = subprocess.run([args.program], env=env, capture_output=True, timeout=15)
        assert second.returncode == 0, "second copy: exit code %d" % second.returncode
        assert wait_window("Tolvaria", timeout=10) == main_window, "the first copy's window"
        windows = run("xdotool", "search", "--onlyvisible", "--name", "Tolvaria").stdout.split()
        assert sorted(windows) == sorted(before), "no window of a second copy: %r" % windows

        close(main_window)
        code = program.wait(timeout=30)
        assert code == 0, "exit code %d" % code
        check_files(root, user)

        # Again: the user now chosen from the list, the password typed.
        program = start()
        main_window = log_in("login-again.png", False, wrong="abc12")
        time.sleep(1.0)
        assert not run("xdotool", "search", "--onlyvisible", "--name", "О программе", check=False).stdout.strip(), \
            "the first-start dialog once only"
        screenshot(os.path.join(shots, "logged-in-again.png"))
        close(main_window)
        code = program.wait(timeout=30)
        assert code == 0, "exit code %d" % code
        check_files(root, user)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        if wm:
            wm.terminate()
            wm.wait()
        log.close()
    # A debug build reports a seam the program left unconnected.
    with open(os.path.join(shots, "program.log"), encoding="utf-8", errors="replace") as f:
        assert "IUserFormHost" not in f.read(), "the log-in form's seam is connected"
    shutil.rmtree(root)
    print("ok:", name)


def check_files(root, user):
    # The files the close wrote, read by Python's own readers.
    base = os.path.join(root, "data", "Hestovar", "BASE")
    for table in ("rashod", "dohod", "dolg", "planrashod", "plandohod", "purse", "transfer_purse",
                  "vidrashod", "viddohod"):
        assert os.path.isfile(os.path.join(base, "Base1", table)), table
    settings = configparser.RawConfigParser()
    settings.optionxform = str
    assert settings.read(os.path.join(base, "Base1", "Corvello.ini"), encoding="utf-8-sig")
    for section in ("MainForm", "Analis", "PurseDefaultCheckBox", "RashodPage", "LowerPanel", "Filter"):
        assert settings.has_section(section), section
    assert settings.get("Analis", "Vid") == "Видам расходов"
    last = configparser.RawConfigParser()
    last.optionxform = str
    assert last.read(os.path.join(base, "Corvello.ini"), encoding="utf-8-sig")
    assert last.get("User", "LastUser") == user
    copies = os.path.join(root, "data", "HestovarCopy", "Base1")
    archives = [f for f in os.listdir(copies) if f.endswith(".zip")]
    assert len(archives) == 1, archives
    with zipfile.ZipFile(os.path.join(copies, archives[0])) as z:
        assert z.testzip() is None
        assert "rashod" in [n.split("/")[-1] for n in z.namelist()]


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print("FAILED:", e, file=sys.stderr)
        sys.exit(1)
