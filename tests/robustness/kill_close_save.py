#!/usr/bin/env python3
"""Kill -9 at random moments of the close's save sequence.

A base is made once; a run of the driver that is not killed gives the bytes
of every file after a whole save (the "new" version). Each trial copies the
base afresh, starts the save, and kills the process after a random delay
spread over the save's duration. After every kill:
  - every file is either its old bytes or its new bytes;
  - an automatic copy, when there is one, is a whole archive;
  - no other file is left in the data folder once the program has started
    again (a temporary file of a killed write is cleared by the next start);
  - the base loads again through the session, with no message, and each
    table holds the old or the new number of rows.
Prints one line per trial and a summary; exits 1 on the first broken trial.
"""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile


def snapshot(folder):
    """Every file with its bytes, but the location file: it names the data
    folder it lies in, so each copy of the data has its own."""
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            if os.path.relpath(path, folder) == os.path.join("Hestovar", "pathbase.ini"):
                continue
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


def env_for(home):
    env = dict(os.environ)
    env["XDG_DATA_HOME"] = os.path.join(home, "data")
    env["TMPDIR"] = os.path.join(home, "tmp")
    env["HOME"] = os.path.join(home, "home")
    env["XDG_RUNTIME_DIR"] = os.path.join(home, "run")
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    for sub in ("tmp", "home", "run"):
        os.makedirs(os.path.join(home, sub), mode=0o700, exist_ok=True)
    return env


def driver(args, home, *words, timeout=120):
    return subprocess.run([args.driver, *words], env=env_for(home), capture_output=True, text=True,
                          timeout=timeout)


def is_copy(rel):
    return rel.startswith("HestovarCopy" + os.sep) and rel.endswith(".zip")


def is_copy_temp(rel):
    """The temporary file of an automatic copy that was killed: the next copy
    into that folder clears it, a start does not need to."""
    name = os.path.basename(rel)
    return rel.startswith("HestovarCopy" + os.sep) and re.match(r"^\..+\.zip\.[0-9a-f-]+\.tmp$", name)


def check_load(args, home, old_counts, new_counts):
    r = driver(args, home, "check")
    lines = r.stdout.splitlines()
    if r.returncode != 0 or "loaded" not in lines:
        return "the base did not load again: rc %d %s %s" % (r.returncode, lines, r.stderr[-400:])
    boxes = [l for l in lines if l.startswith("box: ")]
    if boxes:
        return "messages at the next start: %s" % boxes
    counts = dict(l.split() for l in lines if l.split()[0] in ("rashod", "dohod", "dolg", "planrashod"))
    for table, n in counts.items():
        if n not in (old_counts.get(table), new_counts.get(table)):
            return "%s holds %s rows (old %s, new %s)" % (table, n, old_counts.get(table), new_counts.get(table))
    return None


def counts_of(args, home):
    r = driver(args, home, "check")
    return dict(l.split() for l in r.stdout.splitlines() if l.split()[0] in ("rashod", "dohod", "dolg", "planrashod"))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--driver", required=True)
    p.add_argument("--trials", type=int, default=50)
    p.add_argument("--rows", type=int, default=6000)
    p.add_argument("--seed", type=int, default=None)
    p.add_argument("--workdir", default=None)
    args = p.parse_args()
    seed = args.seed if args.seed is not None else int(time.time())
    rng = random.Random(seed)
    work = tempfile.mkdtemp(prefix="killsave-", dir=args.workdir)
    try:
        template = os.path.join(work, "template")
        r = driver(args, template, "make", str(args.rows))
        assert r.returncode == 0, r.stderr
        # One start first, so that whatever a load creates is in the old version.
        old_counts = counts_of(args, template)
        old = snapshot(os.path.join(template, "data"))

        # The new version: a save that is not killed, on a copy.
        reference = os.path.join(work, "reference")
        shutil.copytree(template, reference, symlinks=True)
        r = driver(args, reference, "save")
        saved = [l for l in r.stdout.splitlines() if l.startswith("saved ")]
        assert r.returncode == 0 and saved and saved[0].split()[2] == "0", r.stdout + r.stderr
        new = snapshot(os.path.join(reference, "data"))
        new_counts = counts_of(args, reference)
        changed = sorted(k for k in new if old.get(k) != new[k])
        assert any(k.endswith("rashod") for k in changed), changed
        durations = []
        for _ in range(3):
            again = os.path.join(work, "timing")
            shutil.rmtree(again, ignore_errors=True)
            shutil.copytree(template, again, symlinks=True)
            r = driver(args, again, "save")
            durations += [float(l.split()[1]) for l in r.stdout.splitlines() if l.startswith("saved ")]
        span = max(durations) / 1000.0
        print("seed %d; save takes %.1f ms; %d files change: %s" % (seed, span * 1000, len(changed),
                                                                    ", ".join(changed[:8]) + " ..."))

        outcome = {"old": 0, "mixed": 0, "new": 0}
        for trial in range(args.trials):
            home = os.path.join(work, "trial")
            shutil.rmtree(home, ignore_errors=True)
            shutil.copytree(template, home, symlinks=True)
            proc = subprocess.Popen([args.driver, "save"], env=env_for(home), stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, text=True)
            line = proc.stdout.readline()
            if line.strip() != "saving":
                proc.kill()
                proc.wait()
                print("trial %d: the driver did not reach the save: %r" % (trial, line))
                return 1
            delay = rng.uniform(0, span * 1.1)
            time.sleep(delay)
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            proc.stdout.close()

            data = os.path.join(home, "data")
            after = snapshot(data)
            fault = None
            as_new = as_old = 0
            for rel, content in after.items():
                if is_copy(rel):
                    try:
                        with zipfile.ZipFile(os.path.join(data, rel)) as z:
                            if z.testzip() is not None:
                                fault = "the automatic copy %s is damaged" % rel
                    except zipfile.BadZipFile:
                        fault = "the automatic copy %s is no archive" % rel
                    continue
                if rel in old and content == old[rel]:
                    as_old += rel in changed
                    continue
                if rel in new and content == new[rel]:
                    as_new += 1
                    continue
                if rel in old or rel in new:
                    fault = "%s is neither the old nor the new version (%d bytes)" % (rel, len(content))
            missing = [rel for rel in old if rel not in after]
            if missing:
                fault = fault or "files gone: %s" % missing
            kind = "old" if as_new == 0 else ("new" if as_old == 0 else "mixed")
            stray = sorted(rel for rel in after if rel not in old and rel not in new and not is_copy(rel))
            fault = fault or check_load(args, home, old_counts, new_counts)
            if not fault:
                left = sorted(rel for rel in snapshot(data)
                              if rel not in old and rel not in new and not is_copy(rel) and not is_copy_temp(rel))
                if left:
                    fault = "files left in the data folder after the next start: %s" % left
            outcome[kind] += 1
            copy_temps = [rel for rel in stray if is_copy_temp(rel)]
            table_temps = len(stray) - len(copy_temps)
            print("trial %2d: killed after %6.1f ms: %-5s (%d files new, %d old)%s%s%s" %
                  (trial, delay * 1000, kind, as_new, as_old,
                   "; a table's temporary file, cleared by the next start" if table_temps else "",
                   "; the copy's temporary file, for the next copy to clear" if copy_temps else "",
                   "; FAULT: " + fault if fault else ""))
            if fault:
                return 1
        print("%d trials: %d killed before any file was replaced, %d between files, %d after the last; "
              "every file old or new, every base loaded again" %
              (args.trials, outcome["old"], outcome["mixed"], outcome["new"]))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
