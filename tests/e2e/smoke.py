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

import configparser
import os
import subprocess
import time
import zipfile

from xsession import session_from_arguments, run_script, key, run, wait_window


def main():
    s = session_from_arguments()
    ok = False
    try:
        # A first start: the log-in window, then the information dialog over
        # the loaded window.
        main_window = s.first_start("0-first-start.png")

        # Every page by its key, each one on the screen.
        s.focus(main_window)
        pages = [("F3", "1-incomes"), ("F4", "2-debts"), ("F5", "3-plans"), ("F6", "4-analysis"),
                 ("F7", "5-bases"), ("F2", "0-expenses")]
        sizes = set()
        for k, page in pages:
            key(k)
            sizes.add(os.path.getsize(s.shot("page-%s.png" % page)))
        assert len(sizes) >= 5, "the pages look alike: %r" % sizes

        # A second copy asks the first to show itself and ends with 0 at once;
        # with a window manager the minimised main window comes back.
        before = run("xdotool", "search", "--onlyvisible", "--name", "Tolvaria").stdout.split()
        if s.wm:
            run("xdotool", "windowminimize", "--sync", main_window, check=False)
        second = subprocess.run([s.program], env=s.env, capture_output=True, timeout=15)
        assert second.returncode == 0, "second copy: exit code %d" % second.returncode
        assert wait_window("Tolvaria", timeout=10) == main_window, "the first copy's window"
        windows = run("xdotool", "search", "--onlyvisible", "--name", "Tolvaria").stdout.split()
        assert sorted(windows) == sorted(before), "no window of a second copy: %r" % windows

        s.close(main_window)
        check_files(s.root, s.user)

        # Again: the user now chosen from the list, the password typed.
        s.start()
        main_window = s.log_in("login-again.png", False, wrong="abc12")
        time.sleep(1.0)
        assert not run("xdotool", "search", "--onlyvisible", "--name", "О программе", check=False).stdout.strip(), \
            "the first-start dialog once only"
        s.shot("logged-in-again.png")
        s.close(main_window)
        check_files(s.root, s.user)
        # A debug build reports a seam the program left unconnected.
        assert "IUserFormHost" not in s.log_text(), "the log-in form's seam is connected"
        ok = True
    finally:
        s.finish(ok)
    print("ok:", os.path.basename(s.shots))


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
    run_script(main)
