#!/usr/bin/env python3
"""The settings file of the real Corvello over starts that touch nothing.
A first start writes it; then, maximised and in a window of its own with
every page's widths and heights stored, each start and close (log-in, a
few seconds up, F10, Enter) must leave it byte for byte as the first one
wrote it, and (under a window manager) with the stored values: however long
the window stays up (1 to 5 s: the window manager frames it meanwhile),
whichever pages are visited (the bases page's purses tab hides the lower
panel, the plans page is laid out on its first visit), and when its size is
changed and given back. Under a window manager a window closed in a smaller
size gives back, maximised at the next start, the widths it had maximised.
Under a window manager the maximise and the stored size arrive after the
window is shown, which is what an in-process test cannot see. And what the
user does in the window's first seconds, while the program still puts its
stored place back around the window manager's late frame, wins: a maximise,
a resize or a move about 1.5 s after the window shows is what stays on the
screen and what the close stores.
"""

import os
import time

from xsession import (session_from_arguments, run, run_script, key, click, client_geometry, resize_client,
                      set_maximised)

NORMAL = (b"[MainForm]\r\nMaximized=0\r\nWidth=1100\r\nHeight=800\r\nLeft=40\r\nTop=30\r\n"
          b"[RashodPage]\r\nGridHeight=275\r\nVidGridHeight=250\r\nVidGridTop=300\r\n"
          b"[DohodPage]\r\nGridHeight=305\r\nVidGridHeight=150\r\nVidGridTop=330\r\n"
          b"[PlanRashodPage]\r\nGridHeight=255\r\nVidGridHeight=160\r\nVidGridTop=280\r\n"
          b"[DolgGridWidthCol]\r\n0=100\r\n1=80\r\n2=80\r\n3=90\r\n4=120\r\n5=70\r\n6=90\r\n7=80\r\n8=60\r\n")
MAXIMISED_WIDTHS = (b"[MainForm]\r\nMaximized=1\r\n"
                    b"[RashodGridWidthCol]\r\n0=105\r\n1=210\r\n2=191\r\n3=97\r\n4=133\r\n5=151\r\n6=87\r\n")
# What must come back of the files above, as lines.
KEPT = {
    "normal": (b"Width=1100\r\nHeight=800\r\nLeft=40\r\nTop=30\r\n", b"VidGridHeight=250\r\nVidGridTop=300",
               b"VidGridHeight=150\r\nVidGridTop=330", b"VidGridHeight=160\r\nVidGridTop=280",
               b"0=100\r\n1=80\r\n2=80\r\n3=90\r\n4=120\r\n5=70\r\n6=90\r\n7=80\r\n8=60\r\n"),
    "widths": (b"0=105\r\n1=210\r\n2=191\r\n3=97\r\n4=133\r\n5=151\r\n6=87\r\n",),
}
# How long each start stays up before the close.
WAITS = (1.0, 4.5, 2.5, 5.0, 1.5, 3.5, 3.0, 2.0)
# From the main window's showing to the user's early action, and how long the
# window then stays up: past the time the program follows the frame.
EARLY, AFTER_EARLY = 1.5, 4.0
# The bases page's «Кошельки» tab, in the main window's client area.
PURSES_TAB = (335, 80)


def visit_pages(s, window):
    key("F7")
    click(window, *PURSES_TAB)
    s.shot("purses-tab.png")
    key("F5")
    key("F2")


def resize_and_back(s, window):
    """A smaller window, a page laid out in it, and the size given back
    exactly; under a window manager also maximised and back."""
    before = client_geometry(window)
    resize_client(window, 900, 700)
    key("F5")
    s.shot("resized.png")
    key("F2")
    resize_client(window, before[2], before[3])
    if s.wm:
        set_maximised(window, True)
        key("F3")
        set_maximised(window, False)
        assert client_geometry(window)[2:] == before[2:], "maximised and back: %r, not %r" % (
            client_geometry(window), before)


def restore_and_maximise(s, window):
    """A maximised window given its own size (under a window manager) or
    resized and back (without one), and maximised again."""
    if not s.wm:
        resize_and_back(s, window)
        return
    set_maximised(window, False)
    key("F5")
    s.shot("restored.png")
    set_maximised(window, True)
    key("F2")


def maximised(window):
    state = run("xprop", "-id", window, "_NET_WM_STATE").stdout
    return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state


def early_maximise(window):
    set_maximised(window, True)
    return (lambda: maximised(window)), (lambda text: b"Maximized=1\r\n" in text)


def early_resize(window):
    resize_client(window, 900, 700)
    return ((lambda: client_geometry(window)[2:] == (900, 700)),
            (lambda text: b"Maximized=0\r\n" in text and b"Width=1100\r\n" not in text))


def early_move(window):
    before = client_geometry(window)
    run("xdotool", "windowmove", "--sync", window, "200", "150", check=False)
    time.sleep(0.5)
    moved = client_geometry(window)
    assert moved != before, "the move did not happen: %r" % (moved,)
    return ((lambda: client_geometry(window) == moved),
            (lambda text: b"Maximized=0\r\n" in text and b"Left=40\r\nTop=30\r\n" not in text and
             b"Width=1100\r\nHeight=800\r\n" in text))


def early_actions(s, ini, actions=(early_maximise, early_maximise, early_maximise, early_resize, early_move,
                                     early_maximise)):
    """The user's maximise, resize or move in the first seconds of a window
    of its own (under a window manager): it stays, and the close stores it."""
    for run_number, early in enumerate(actions):
        with open(ini, "wb") as f:
            f.write(NORMAL)
        s.start()
        window = s.log_in("login-early-%d.png" % run_number, False)
        time.sleep(EARLY)
        on_screen, stored = early(window)
        time.sleep(AFTER_EARLY)
        s.shot("early-%s-%d.png" % (early.__name__, run_number))
        assert on_screen(), "%s, start %d: undone on the screen: %r" % (
            early.__name__, run_number, client_geometry(window))
        s.close(window)
        with open(ini, "rb") as f:
            text = f.read()
        assert stored(text), "%s, start %d: not what was stored:\n%s" % (
            early.__name__, run_number, text.decode())


def main():
    s = session_from_arguments("settings-")
    ok = False
    waits = iter(WAITS * 4)

    def start_and_close(shot, action=None, before_close=None):
        s.start()
        main_window = s.log_in("login-%s" % shot, False)
        if action:
            action(s, main_window)
        time.sleep(next(waits))
        if before_close:
            before_close(main_window)
        s.shot(shot)
        s.close(main_window)
        with open(ini, "rb") as f:
            return f.read()

    try:
        main_window = s.first_start("first-start.png")
        s.fill_screen(main_window)
        s.close(main_window)
        ini = os.path.join(s.base, "Base1", "Corvello.ini")
        for name, content, resize in (("maximised", None, restore_and_maximise), ("normal", NORMAL, resize_and_back)):
            if content is not None:
                with open(ini, "wb") as f:
                    f.write(content)
            written = []
            for run, action in enumerate((None, visit_pages, resize, None)):
                written.append(start_and_close("%s-%d.png" % (name, run), action))
                # Without a window manager the window shown maximised stays
                # so whatever the file says: the first start turns a window of
                # its own into a maximised one, and the later starts compare.
                settled = written[0] if s.wm or content is None else written[min(run, 1)]
                if content is not None and run == 0 and s.wm:
                    for line in KEPT[name]:
                        assert line in written[0], "%s: %r kept in %r" % (name, line, written[0])
                assert written[-1] == settled, "%s, start %d changed the settings:\n%s\n---\n%s" % (
                    name, run, settled.decode(), written[-1].decode())
        if s.wm:
            # Maximised widths; a close in a smaller window of its own; the
            # next start maximised again: the widths are the stored ones.
            with open(ini, "wb") as f:
                f.write(MAXIMISED_WIDTHS)

            def smaller(window):
                set_maximised(window, False)
                resize_client(window, 900, 700)

            for cycle in range(2):
                start_and_close("widths-smaller-%d.png" % cycle, before_close=smaller)
                text = start_and_close("widths-maximised-%d.png" % cycle,
                                       before_close=lambda window: set_maximised(window, True))
                assert b"Maximized=1" in text, text.decode()
                for line in KEPT["widths"]:
                    assert line in text, "cycle %d: %r kept in %r" % (cycle, line, text)
        if s.wm:
            early_actions(s, ini)
        ok = True
    finally:
        s.finish(ok)
    print("ok:", os.path.basename(s.shots))


if __name__ == "__main__":
    run_script(main)
