#!/usr/bin/env python3
"""Ten copies of the real Corvello started at the same moment by one user.

They share one private runtime folder (where the single-instance lock
lives); each has a data folder, home and temporary folder of its own, so
that what a copy writes is seen as its own. Exactly one copy must keep
running; the nine others end with 0 and leave their folders empty. The
running copy is then killed by its pid. Several rounds, since the race
differs each time.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def files_under(folder):
    found = []
    for top, dirs, names in os.walk(folder):
        found += [os.path.join(top, n) for n in names + dirs]
    return found


def one_round(program, work, copies, grace):
    runtime = os.path.join(work, "run")
    os.makedirs(runtime, mode=0o700)
    procs = []
    homes = []
    for i in range(copies):
        home = os.path.join(work, "copy%d" % i)
        for sub in ("data", "home", "tmp"):
            os.makedirs(os.path.join(home, sub), mode=0o700)
        env = dict(os.environ)
        env.update(XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=os.path.join(home, "data"),
                   HOME=os.path.join(home, "home"), TMPDIR=os.path.join(home, "tmp"))
        env.setdefault("QT_QPA_PLATFORM", "offscreen")
        homes.append(home)
        procs.append((env, None))
    # Every copy waits at a gate (a shell reading the pipe's read end) before
    # it becomes the program; closing the write end lets all ten go at once.
    gate_r, gate_w = os.pipe()
    procs = [subprocess.Popen(["sh", "-c", 'read _ <&%d; exec "$0"' % gate_r, program], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, pass_fds=(gate_r,))
             for env, _ in procs]
    os.close(gate_r)
    os.close(gate_w)
    try:
        deadline = time.time() + 30
        while time.time() < deadline and sum(p.poll() is None for p in procs) > 1:
            time.sleep(0.05)
        time.sleep(grace)  # the survivor must still be running after the others ended
        running = [i for i, p in enumerate(procs) if p.poll() is None]
        ended = [i for i, p in enumerate(procs) if p.poll() is not None]
        faults = []
        if len(running) != 1:
            faults.append("%d copies running, not one" % len(running))
        for i in ended:
            if procs[i].returncode != 0:
                err = procs[i].stderr.read().decode(errors="replace")[-300:]
                faults.append("copy %d ended with %d: %s" % (i, procs[i].returncode, err))
            left = files_under(homes[i])
            left = [f for f in left if f not in {os.path.join(homes[i], s) for s in ("data", "home", "tmp")}]
            if left:
                faults.append("copy %d wrote %s" % (i, left))
        return running, faults
    finally:
        for p in procs:
            if p.poll() is None:
                p.send_signal(signal.SIGKILL)
            p.wait()
            p.stderr.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--copies", type=int, default=10)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--grace", type=float, default=2.0)
    args = ap.parse_args()
    for r in range(args.rounds):
        work = tempfile.mkdtemp(prefix="tencopies-")
        try:
            running, faults = one_round(args.program, work, args.copies, args.grace)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        print("round %d: copy %s ran, %d ended with 0 and wrote nothing%s" %
              (r, running, args.copies - len(running) - len(faults), "".join("; FAULT: " + f for f in faults)))
        if faults:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
