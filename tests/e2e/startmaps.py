"""How reliably a freshly started Corvello shows its log-in window: starts
the real program many times on the X server that xvfb-run put around the
script, under openbox and without a window manager, and counts the log-in
windows that were mapped and had the focus within a time limit. A tool to
run by hand, not a ctest test (a few hundred starts take minutes):

    xvfb-run -a -s '-screen 0 1280x1024x24' python3 tests/e2e/startmaps.py \\
        --program build/app/Corvello [--openbox-runs 200] [--bare-runs 50]

Each start gets private folders of its own: every other start is a first
start of the program (as after installing it), the others find a user and
a base from an earlier run (the log-in offers the last user). A window that is late is waited for up to --patience
seconds to tell "late" from "never"; then the program is stopped by its pid.
The exit status is 0 only when every log-in window came in time.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

TITLE = "Выберите пользователя"


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, timeout=10, check=False).stdout


def write_table(path, rows):
    """A table file: per row an unsigned LEB128 record length and the record
    (a field count, then per field its length and its UTF-8 bytes)."""
    def varint(n):
        out = bytearray()
        while True:
            byte = n & 0x7F
            n >>= 7
            out.append(byte | (0x80 if n else 0))
            if not n:
                return bytes(out)

    data = bytearray()
    for fields in rows:
        record = bytearray(varint(len(fields)))
        for field in fields:
            raw = field.encode("utf-8")
            record += varint(len(raw)) + raw
        data += varint(len(record)) + record
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def returning_user(root):
    """The data folder of a program that ran before: one administrator
    "Иван" without a password in the base Base1."""
    hestovar = os.path.join(root, "data", "Hestovar")
    write_table(os.path.join(hestovar, "BASE", "user"), [["Иван", "Base1", "1", "0"]])
    write_table(os.path.join(hestovar, "BASE", "baseuser"), [["Base1"]])
    write_table(os.path.join(hestovar, "path"), [["1"]])
    os.makedirs(os.path.join(hestovar, "BASE", "Base1"), exist_ok=True)


def mapped_window():
    """The id of the mapped log-in window, or None."""
    ids = run("xdotool", "search", "--onlyvisible", "--name", TITLE).split()
    return ids[-1] if ids else None


def focused(window, wm):
    if wm:
        active = run("xdotool", "getactivewindow").strip()
    else:
        active = run("xdotool", "getwindowfocus").strip()
    return active == window


def one_start(program, wm, limit, patience, returning):
    """(seconds to mapped or None, seconds to focused or None, log text)."""
    root = tempfile.mkdtemp(prefix="corvello-startmaps-")
    if returning:
        returning_user(root)
    env = dict(os.environ)
    env.update({"XDG_DATA_HOME": os.path.join(root, "data"), "TMPDIR": os.path.join(root, "tmp"),
                "HOME": os.path.join(root, "home"), "XDG_RUNTIME_DIR": os.path.join(root, "run"),
                "QT_QPA_PLATFORM": "xcb", "LC_ALL": "C.UTF-8"})
    for d in ("tmp", "home", "run"):
        os.makedirs(os.path.join(root, d), mode=0o700)
    log_path = os.path.join(root, "program.log")
    with open(log_path, "w") as log:
        start = time.monotonic()
        process = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT)
        mapped_at = focused_at = None
        window = None
        try:
            while time.monotonic() - start < patience:
                now = time.monotonic() - start
                if window is None:
                    window = mapped_window()
                    if window is not None:
                        mapped_at = now
                if window is not None and focused(window, wm):
                    focused_at = time.monotonic() - start
                    break
                if process.poll() is not None:
                    break
                # Past the limit it is a failure anyway: look less often.
                time.sleep(0.05 if now < limit else 0.5)
        finally:
            if process.poll() is None:
                process.kill()
            process.wait()
    with open(log_path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    shutil.rmtree(root, ignore_errors=True)
    return mapped_at, focused_at, text


def series(program, wm, runs, limit, patience):
    wm_process = None
    if wm:
        wm_process = subprocess.Popen([wm], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
    label = "with " + wm if wm else "without a window manager"
    in_time = 0
    late = []
    try:
        for i in range(runs):
            returning = i % 2 == 1
            mapped_at, focused_at, log = one_start(program, wm, limit, patience, returning)
            ok = mapped_at is not None and focused_at is not None and focused_at <= limit
            if ok:
                in_time += 1
            else:
                late.append((i + 1, returning, mapped_at, focused_at, log.strip().splitlines()[-3:]))
            # The server settles between starts (the last window is gone).
            time.sleep(0.2)
    finally:
        if wm_process:
            wm_process.terminate()
            wm_process.wait()
    print("%s: %d of %d log-in windows mapped and focused within %.1f s" % (label, in_time, runs, limit))
    for number, returning, mapped_at, focused_at, tail in late:
        def seconds(t):
            return "never (%.0f s waited)" % patience if t is None else "%.2f s" % t
        print("  start %d (%s): mapped %s, focused %s; log: %s"
              % (number, "returning user" if returning else "first start", seconds(mapped_at), seconds(focused_at),
                 " | ".join(tail)))
    sys.stdout.flush()
    return in_time == runs


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--openbox-runs", type=int, default=200)
    parser.add_argument("--bare-runs", type=int, default=50)
    parser.add_argument("--limit", type=float, default=3.0, help="seconds a log-in window may take")
    parser.add_argument("--patience", type=float, default=10.0, help="seconds a late window is waited for")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    assert os.environ.get("DISPLAY"), "run under xvfb-run (no DISPLAY)"
    ok = True
    if args.openbox_runs > 0:
        ok = series(program, "openbox", args.openbox_runs, args.limit, args.patience) and ok
    if args.bare_runs > 0:
        ok = series(program, "", args.bare_runs, args.limit, args.patience) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
