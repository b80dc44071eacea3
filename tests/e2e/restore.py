#!/usr/bin/env python3
"""A backup and its restore over the base, with the real Corvello.

First start on a fresh data folder; "Файл" → "Создать резервную копию баз
пользователя" writes an archive named in the save dialog; "Файл" →
"Восстановить резервную копию" takes it back over the current base, both
questions answered "Да". Before the restore a folder is put where the
expense table's file belongs (as a fault may leave it): the archive's table
takes its place, the folder is kept aside as "rashod.damaged-…", and the box
that says «База заменена» names it. Its title must show whole: under openbox
the whole title
«Сообщение» must fit beside the icon and the three buttons openbox draws,
in openbox's own title font, not cut to «Соо… ие».

Pictures of each step are kept in the artefacts folder.
"""

import glob
import os
import time

from xsession import (session_from_arguments, run_script, click, key, type_text, visible, wait_gone, wait_window,
                      check_whole_title)

def file_menu(s, main_window, ups, dialog_title, path, shot):
    """An item of "Файл" counted from its end ("Выход" is one Up), and the
    file dialog it opens given the whole path of the archive."""
    s.focus(main_window)
    click(main_window, 20, 6)
    for _ in range(ups):
        key("Up", 0.3)
    key("Return")
    dialog = wait_window(dialog_title)
    time.sleep(0.5)
    s.focus(dialog)
    key("ctrl+a", 0.3)
    type_text(path)
    s.shot(shot)
    key("Return")
    wait_gone(dialog_title)


def answer_yes(s, shot, previous=None):
    """A question whose default is "Нет": the focus back to "Да", Enter.
    previous: the question before, which the next one with the same title
    follows at once. Returns this question's window."""
    deadline = time.time() + 20
    while True:
        ids = [w for w in visible("Подтвердите") if w != previous]
        if ids:
            question = ids[-1]
            break
        assert time.time() < deadline, "no question after %s" % shot
        time.sleep(0.2)
    time.sleep(0.5)
    s.focus(question)
    key("shift+Tab", 0.3)
    s.shot(shot)
    key("Return")
    return question


def main():
    s = session_from_arguments("restore-")
    ok = False
    try:
        main_window = s.first_start()
        s.fill_screen(main_window)
        archive = os.path.join(s.root, "copy.zip")
        file_menu(s, main_window, 3, "Резервное копирование", archive, "1-backup-dialog.png")
        deadline = time.time() + 20
        while not os.path.isfile(archive):
            assert time.time() < deadline, "no archive written"
            time.sleep(0.3)
        bases = [d for d in glob.glob(os.path.join(s.base, "*")) if os.path.isfile(os.path.join(d, "rashod"))]
        assert len(bases) == 1, bases
        table = os.path.join(bases[0], "rashod")
        with open(table, "rb") as f:
            archived = f.read()
        os.remove(table)
        os.makedirs(os.path.join(table, "inside"))
        file_menu(s, main_window, 2, "Восстановить архивную копию", archive, "2-restore-dialog.png")
        first = answer_yes(s, "3-replace-question.png")
        answer_yes(s, "4-destroy-question.png", first)
        box = wait_window("Сообщение", timeout=30)
        time.sleep(0.8)
        s.shot("5-base-replaced.png")
        check_whole_title(s, box, "Сообщение")
        assert os.path.isfile(table), "the archive's table is in its place"
        with open(table, "rb") as f:
            assert f.read() == archived
        kept = glob.glob(table + ".damaged-*")
        assert len(kept) == 1 and os.path.isdir(os.path.join(kept[0], "inside")), kept
        s.focus(box)
        key("Return")
        wait_gone("Сообщение")
        s.close(main_window)
        ok = True
    finally:
        s.finish(ok)
    print("ok:", os.path.basename(s.shots))


if __name__ == "__main__":
    run_script(main)
