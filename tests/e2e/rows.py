#!/usr/bin/env python3
"""A household's first evening with the real Corvello, driven from outside.

First start on a fresh data folder: the first administrator is created at
the log-in, the information dialog closed. On the bases page (F7) the kind
"Еда" is added with its button and the name "хлеб" typed under it. On the
expenses page (F2) the name is picked with a click and Enter, the sum typed
as "=2*3,5" and Enter; the program fills the base purse and moves on to a
new row. A second row by keys alone (Enter past the note, Tab to the picker,
Right, Enter, "100", Enter). F10 and "Да" end the program; the expense file then holds the row,
read here with a reader of the table format.
A second start logs in with the password and shows the rows again; there a
filter preset is clicked, a search typed, the calculator used by its key
(F9) and the table printed from the "Действия" menu by the printer the
program starts (its PDF read with pdftotext). The filter is kept in the
settings file at the close.

Pictures of each step are kept in the artefacts folder.
"""

import configparser
import datetime
import os
import time

from xsession import (session_from_arguments, run_script, check_whole_title, click, key, read_table, run, type_text,
                      wait_gone, wait_window)


def today():
    return datetime.date.today().strftime("%d.%m.%Y")


def calculator(s, main_window):
    """F9 opens the calculator; "2+3*4=" counts from left to right, so its
    display then looks exactly as after "C" and "20" typed, and not as
    after "14". The caret blinks: a few pictures of each are taken, and two
    must agree."""
    s.focus(main_window)
    key("F9")
    window = wait_window("Калькулятор")
    s.focus(window)

    def pictures(keys, name):
        for k in keys:
            key(k, 0.3)
        time.sleep(0.4)
        paths = []
        for i in range(4):
            path = os.path.join(s.shots, "%s-%d.png" % (name, i))
            run("import", "-window", window, path)
            paths.append(path)
            time.sleep(0.3)
        return paths

    def same(a, b):
        r = run("compare", "-metric", "AE", a, b, "null:", check=False)
        return r.returncode == 0

    result = pictures(["2", "plus", "3", "asterisk", "4", "equal"], "calc-2+3x4")
    s.shot("11-calculator.png")
    typed = pictures(["c", "2", "0"], "calc-20")
    other = pictures(["c", "1", "4"], "calc-14")
    assert any(same(a, b) for a in result for b in typed), "2+3*4= shows 20"
    assert not any(same(a, b) for a in result for b in other), "2+3*4= does not show 14"
    key("Escape")
    wait_gone("Калькулятор")


def print_table(s, main_window):
    """"Печать таблицы" from the "Действия" menu: the dialog shows its whole
    title under openbox; its default "Принять" by Enter, the printer started by the program reports its
    result, and the PDF holds the row and the filter's caption."""
    s.focus(main_window)
    click(main_window, 73, 6)  # "Действия"; Up takes its last item
    s.shot("12-actions-menu.png")
    key("Up")
    key("Return")
    dialog = wait_window("Печать таблицы")
    time.sleep(0.5)
    s.shot("13-print-dialog.png")
    check_whole_title(s, dialog, 'Печать таблицы "Таблица расходов"')
    s.focus(dialog)
    key("Return")
    result = wait_window("Информация", timeout=30)
    time.sleep(0.5)
    s.shot("14-printed.png")
    s.focus(result)
    key("Return")
    wait_gone("Информация")
    pdf = s.env["VESDRIN_PDF"]
    assert os.path.isfile(pdf), "the printer wrote no PDF"
    text = run("pdftotext", "-layout", pdf, "-").stdout
    with open(os.path.join(s.shots, "printed.txt"), "w") as f:
        f.write(text)
    words = text.split()
    for expected in ("Еда", "хлеб", "7", "100", "рубль", "Анна", today(), "Сумма", "Кошелек"):
        assert expected in words, "%r printed: %s" % (expected, text)
    assert "Текущий месяц" in text, "the filter in the caption: %s" % text


def main():
    s = session_from_arguments("rows-")
    ok = False
    try:
        main_window = s.first_start()
        s.fill_screen(main_window)
        s.focus(main_window)

        # The bases page: a kind by its button, a name typed under it.
        s.add_kind(main_window, "Еда", "1-kind-name.png")
        type_text("хлеб")
        key("Return")
        s.shot("2-kind-and-name.png")

        # The expenses page: the name picked, the sum typed as a formula.
        key("F2")
        s.shot("3-expenses.png")
        click(main_window, 700, 557)  # "хлеб" under "Еда" in the picker (the table has two thirds)
        key("Return")
        s.shot("4-picked.png")
        type_text("=2*3,5")
        s.shot("5-sum-typed.png")
        key("Return")
        s.shot("6-sum-committed.png")
        # A second row by keys alone: Enter leaves the note blank and goes to
        # the new row, Tab from the table to the picker, Right onto the name
        # (it stays on the last kind), Enter, the sum, Enter.
        key("Return")
        key("Tab")
        key("Right")
        key("Return")
        type_text("100")
        key("Return")
        s.shot("7-second-row.png")
        s.close(main_window)
        expected = [[today(), "Еда", "хлеб", sum_, "рубль", "", s.user] for sum_ in ("7", "100")]
        rashod = os.path.join(s.base, "Base1", "rashod")
        assert sorted(read_table(rashod)) == sorted(expected), read_table(rashod)
        assert read_table(os.path.join(s.base, "Base1", "vidrashod"))[-1] == ["Еда", "хлеб"]

        # Again, with the password: the rows are there; a filter preset by a
        # click, a search typed, the calculator by its key, a print.
        s.start()
        main_window = s.log_in("login-again.png", False)
        time.sleep(1.0)
        s.fill_screen(main_window)
        s.shot("8-again.png")
        click(main_window, 1052, 887)  # "Текущий месяц" in the filter box
        s.shot("9-filter-current-month.png")
        click(main_window, 711, 769)  # the search box
        type_text("хлеб")
        key("Return")
        s.shot("10-search.png")
        calculator(s, main_window)
        print_table(s, main_window)
        s.close(main_window)
        assert sorted(read_table(rashod)) == sorted(expected), read_table(rashod)
        settings = configparser.RawConfigParser()
        settings.optionxform = str
        assert settings.read(os.path.join(s.base, "Base1", "Corvello.ini"), encoding="utf-8-sig")
        assert settings.get("Filter", "FilterRashod") == "4", "the current month's filter is kept"
        ok = True
    finally:
        s.finish(ok)
    print("ok:", os.path.basename(s.shots))


if __name__ == "__main__":
    run_script(main)
