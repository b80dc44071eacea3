#!/usr/bin/env python3
"""The settings file of the real Corvello over starts that touch nothing.
A first start writes it; then, maximised and in a window of its own with
every page's widths and heights stored, each start and close (log-in, a
moment, F10, Enter) must leave it byte for byte as the first one wrote it,
and (under a window manager) with the stored values. Under a window
manager the maximise and the stored size arrive after the window is shown,
which is what an in-process test cannot see.
"""

import os
import time

from xsession import session_from_arguments, run_script

NORMAL = (b"[MainForm]\r\nMaximized=0\r\nWidth=1100\r\nHeight=800\r\nLeft=40\r\nTop=30\r\n"
          b"[RashodPage]\r\nGridHeight=275\r\nVidGridHeight=250\r\nVidGridTop=300\r\n"
          b"[DohodPage]\r\nGridHeight=305\r\nVidGridHeight=150\r\nVidGridTop=330\r\n"
          b"[DolgGridWidthCol]\r\n0=100\r\n1=80\r\n2=80\r\n3=90\r\n4=120\r\n5=70\r\n6=90\r\n7=80\r\n8=60\r\n")


def main():
    s = session_from_arguments("settings-")
    ok = False
    try:
        main_window = s.first_start("first-start.png")
        s.fill_screen(main_window)
        s.close(main_window)
        ini = os.path.join(s.base, "Base1", "Corvello.ini")
        for name, content in (("maximised", None), ("normal", NORMAL)):
            if content is not None:
                with open(ini, "wb") as f:
                    f.write(content)
            written = []
            for run in range(4):
                s.start()
                main_window = s.log_in("login-%s-%d.png" % (name, run), False)
                time.sleep(1.5)
                s.shot("%s-%d.png" % (name, run))
                s.close(main_window)
                with open(ini, "rb") as f:
                    written.append(f.read())
                # Without a window manager the window shown maximised stays
                # so whatever the file says: the first start turns a window of
                # its own into a maximised one, and the later starts compare.
                settled = written[0] if s.wm or content is None else written[min(run, 1)]
                if content is not None and run == 0 and s.wm:
                    for line in (b"VidGridTop=300", b"VidGridTop=330", b"0=100\r\n1=80\r\n2=80\r\n3=90"):
                        assert line in written[0], "%s: %r kept in %r" % (name, line, written[0])
                assert written[-1] == settled, "%s, start %d changed the settings:\n%s\n---\n%s" % (
                    name, run, settled.decode(), written[-1].decode())
        ok = True
    finally:
        s.finish(ok)
    print("ok:", os.path.basename(s.shots))


if __name__ == "__main__":
    run_script(main)
