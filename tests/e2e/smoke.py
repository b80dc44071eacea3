#!/usr/bin/env python3
"""The real Corvello on a real X server (started by xvfb-run around this
script), driven from outside as a person would: it comes up on a fresh data
folder, shows the first-start dialog over its loaded window, switches every
page with F2-F7, and closes through the window's close request answered
with Enter (the default "Да"). The files it wrote are then checked with
Python's own readers (configparser, zipfile). A screenshot of every page is
kept in the artefacts folder.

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
    program = subprocess.Popen([args.program], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        # A first start: the information dialog over the loaded window.
        dialog = wait_window("О программе")
        main_window = wait_window("Tolvaria")
        time.sleep(0.5)
        screenshot(os.path.join(shots, "0-first-start.png"))
        focus(dialog, args.wm)
        key("Return")
        deadline = time.time() + 10
        while run("xdotool", "search", "--onlyvisible", "--name", "О программе", check=False).stdout.strip():
            assert time.time() < deadline, "the information dialog stays"
            time.sleep(0.2)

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
        focus(main_window, args.wm)

        # The close: the question, Enter for its default "Да"; the program ends.
        request_close(main_window)
        question = wait_window("Подтвердите", timeout=10)
        screenshot(os.path.join(shots, "close-question.png"))
        focus(question, args.wm)
        key("Return")
        code = program.wait(timeout=30)
        assert code == 0, "exit code %d" % code
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        if wm:
            wm.terminate()
            wm.wait()
        log.close()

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
    assert last.get("User", "LastUser") == "Новый пользователь"
    copies = os.path.join(root, "data", "HestovarCopy", "Base1")
    archives = [f for f in os.listdir(copies) if f.endswith(".zip")]
    assert len(archives) == 1, archives
    with zipfile.ZipFile(os.path.join(copies, archives[0])) as z:
        assert z.testzip() is None
        assert "rashod" in [n.split("/")[-1] for n in z.namelist()]
    shutil.rmtree(root)
    print("ok:", name)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print("FAILED:", e, file=sys.stderr)
        sys.exit(1)
