#!/usr/bin/env python3
"""The windows the program shows over its main window without a loop of
their own, on a real X server: «Базы пользователей» (F7, the users tab, the
tool bar's button) disables the main window, so it is marked transient for
it (WM_TRANSIENT_FOR) and modal; a click on the main window leaves it on top
and active (the window manager keeps a transient above its owner). The
change-user form (Администрирование → «Сменить пользователя») is transient
for the main window too. Whatever part of the disabled main window is
clicked, the keys typed next go to the window over it. With a window manager
the change-user form and the print dialog go down with the main window's
minimise and come back with its restore, taking the keys again. The filter
dialog opened again and again stands at one place, centred over the main
window.
Screenshots before and after the click are kept in the artefacts folder.
"""

import time

from xsession import session_from_arguments, run_script, click, key, request_close, run, wait_window, wait_gone


def props(window):
    return run("xprop", "-id", window, "WM_TRANSIENT_FOR", "_NET_WM_STATE", check=False).stdout


def transient_for(window):
    """The window id WM_TRANSIENT_FOR names, or None."""
    for line in props(window).splitlines():
        if line.startswith("WM_TRANSIENT_FOR") and "#" in line:
            return int(line.split("#")[1].strip(), 16)
    return None


def stacking():
    out = run("xprop", "-root", "_NET_CLIENT_LIST_STACKING", check=False).stdout
    return [int(w.strip().rstrip(","), 16) for w in out.split("#")[1].split()] if "#" in out else []


def keyboard_focus():
    return run("xdotool", "getwindowfocus", check=False).stdout.strip()


def keys_go_to(window, timeout=3.0):
    """The X server gives the keys typed now to window (the program's
    windows take the focus on their top-level window)."""
    deadline = time.time() + timeout
    while keyboard_focus() != window:
        if time.time() > deadline:
            return False
        time.sleep(0.2)
    return True


def geometry(window):
    """x, y, width, height of the window's inside, on the screen."""
    out = run("xdotool", "getwindowgeometry", "--shell", window).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def minimise_and_restore(window):
    """As a task bar does it: minimised, then activated again (the window
    manager restores it)."""
    run("xdotool", "windowminimize", "--sync", window, check=False)
    time.sleep(1.0)
    run("xdotool", "windowactivate", "--sync", window, check=False)
    time.sleep(1.0)


def main():
    s = session_from_arguments("windows-")
    ok = False
    try:
        main_window = s.first_start()
        s.fill_screen(main_window)
        s.focus(main_window)
        key("F7")
        click(main_window, 420, 88)  # the «Пользователи» tab
        click(main_window, 390, 32)  # «Базы пользователей» on the tool bar
        bases = wait_window("Базы пользователей")
        time.sleep(0.5)
        s.shot("1-bases.png")
        assert transient_for(bases) == int(main_window), "the bases window: %s" % props(bases)
        assert "_NET_WM_STATE_MODAL" in props(bases), "the bases window: %s" % props(bases)

        # Clicks on the disabled main window, away from the bases window
        # (its middle, its lower right): the keys typed next go to the bases
        # window, the first one included, with no click on it first.
        for n, (x, y) in enumerate([(1150, 800), (1270, 990)]):
            click(main_window, x, y)
            time.sleep(0.5)
            s.shot("2-bases-after-click-on-main-%d.png" % n)
            assert wait_window("Базы пользователей") == bases, "the bases window stays on show"
            assert keys_go_to(bases), "after a click at %d, %d the keys go to %s" % (x, y, keyboard_focus())
            if s.wm:
                active = run("xdotool", "getactivewindow", check=False).stdout.strip()
                assert active == bases, "the active window is %s, not the bases window" % active
                order = stacking()
                assert order.index(int(bases)) > order.index(int(main_window)), "the bases window went under"

        # Closed by its close box, nothing changed: the main window is back.
        request_close(bases)
        wait_gone("Базы пользователей")

        # The change of user, over the main window as well.
        s.focus(main_window)
        click(main_window, 169, 7)  # Администрирование
        click(main_window, 200, 48)  # «Сменить пользователя»
        change = wait_window("Выберите пользователя")
        s.shot("3-change-user.png")
        assert transient_for(change) == int(main_window), "the change-user form: %s" % props(change)
        if s.wm:
            # The main window minimised and restored: the change-user form
            # comes back with it, and takes the keys.
            minimise_and_restore(main_window)
            s.shot("4-change-user-after-restore.png")
            assert wait_window("Выберите пользователя") == change, "the change-user form came back"
            assert keys_go_to(change), "after the restore the keys go to %s" % keyboard_focus()
        s.focus(change)
        key("Escape")
        wait_gone("Выберите пользователя")

        # The print dialog («Действия», its last item) the same way.
        s.focus(main_window)
        key("F2")
        click(main_window, 73, 6)
        key("Up")
        key("Return")
        printing = wait_window("Печать таблицы")
        time.sleep(0.5)
        assert keys_go_to(printing), "the print dialog takes the keys: %s" % keyboard_focus()
        if s.wm:
            minimise_and_restore(main_window)
            s.shot("5-print-after-restore.png")
            assert wait_window("Печать таблицы") == printing, "the print dialog came back"
            assert keys_go_to(printing), "after the restore the keys go to %s" % keyboard_focus()
        request_close(printing)
        wait_gone("Печать таблицы")

        # The filter dialog («Настраиваемый» in «Фильтр»), opened three times
        # and left by «Отмена»: it stands at one place every time, its
        # inside centred over the main window's.
        s.focus(main_window)
        key("F2")
        places = []
        for opening in range(3):
            click(main_window, 1108, 946)  # «Настраиваемый»
            dialog = wait_window("Фильтровать")
            time.sleep(0.5)
            places.append(geometry(dialog))
            s.shot("6-filter-%d.png" % opening)
            click(dialog, 204, 373)  # «Отмена»
            wait_gone("Фильтровать")
        assert places[0] == places[1] == places[2], "the filter dialog moved between openings: %s" % places
        (x, y, w, h), (mx, my, mw, mh) = places[0], geometry(main_window)
        assert abs((x + w // 2) - (mx + mw // 2)) <= 2 and abs((y + h // 2) - (my + mh // 2)) <= 2, \
            "the filter dialog %s is not centred over the main window %s" % (places[0], (mx, my, mw, mh))

        s.close(main_window)
        ok = True
    finally:
        s.finish(ok)


if __name__ == "__main__":
    run_script(main)
