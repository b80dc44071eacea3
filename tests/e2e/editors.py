#!/usr/bin/env python3
"""The in-place editors of the real Corvello against the wheel and a paste.

First start on a fresh data folder. On the bases page (F7) the kind "Еда"
gets the names "хлеб" and "сыр". Enter on "хлеб" opens its editor with the
name selected; "батон" typed over it, one step of the mouse wheel over the
grid, Enter and Escape, as a hurried user does: "батон" replaces "хлеб"
and "сыр" stays. On the expenses page (F2) "7abc" is copied from the search
box with Ctrl+A and Ctrl+C and pasted into the sum's editor with Ctrl+V:
Enter is answered with "Неправильная формула" and nothing is booked; "40"
typed over the pasted text is. The row's date is then changed in its
calendar by keyboard alone: Down opens it, two Rights, Enter picks the day
and Enter takes it. On the debts page (F4) a debt is typed whose
due date lies before its date: the warning is closed with Enter and the
show-flag list left with Escape, and then clicks still select in both grids:
Enter on the clicked debtor renames him, Enter on the clicked repayment date
types a repayment. F10 and "Да": the kind file, the expense file, the debts
file and the repayment file hold what was taken.

Pictures of each step are kept in the artefacts folder.
"""

import datetime
import os
import time

from xsession import session_from_arguments, run_script, click, key, read_table, run, type_text, wait_gone, wait_window


def wheel_down(window, x, y):
    run("xdotool", "mousemove", "--window", window, str(x), str(y))
    time.sleep(0.3)
    run("xdotool", "click", "5")
    time.sleep(0.6)


def main():
    s = session_from_arguments("editors-")
    ok = False
    try:
        main_window = s.first_start()
        s.fill_screen(main_window)
        s.focus(main_window)

        # The bases page: a kind by its button, two names typed under it.
        s.add_kind(main_window, "Еда")
        type_text("хлеб")
        key("Return")
        key("Down")
        type_text("сыр")
        key("Return")
        s.shot("1-two-names.png")

        # Over "хлеб": Enter, a new name, the wheel, Enter, Escape.
        key("Up")
        key("Return")
        type_text("батон")
        s.shot("2-name-typed.png")
        wheel_down(main_window, 300, 400)
        s.shot("3-after-wheel.png")
        key("Return")
        key("Escape")
        s.shot("4-after-enter.png")

        # The expenses page: "7abc" from the search box into the sum.
        key("F2")
        click(main_window, 711, 769)  # the search box
        type_text("7abc")
        key("ctrl+a")
        key("ctrl+c")
        key("Escape")
        click(main_window, 700, 557)  # the first name under "Еда" in the picker (the table has two thirds)
        key("Return")
        s.shot("5-sum-editor.png")
        key("ctrl+v")
        s.shot("6-pasted.png")
        key("Return")
        error = wait_window("Ошибка", timeout=10)
        s.shot("7-refused.png")
        s.focus(error)
        key("Return")
        wait_gone("Ошибка")
        s.focus(main_window)
        s.shot("8-editor-again.png")
        # The editor is open again with the pasted text selected.
        type_text("40")
        key("Return")
        s.shot("9-sum-taken.png")

        # The date of that row from its calendar, by keyboard alone: Down
        # opens it, two days right, Enter picks the day, Enter takes it.
        key("Escape")
        click(main_window, 150, 108)  # the date of the first row
        key("Return")
        s.shot("9a-date-editor.png")
        key("Down")
        s.shot("9b-calendar.png")
        key("Right", 0.3)
        key("Right")
        s.shot("9c-two-days-on.png")
        key("Return")
        s.shot("9d-day-picked.png")
        key("Return")
        s.shot("9e-date-taken.png")

        # The debts page: a debt whose due date is before its date.
        key("Escape")
        key("F4")
        click(main_window, 143, 134)  # "Категория" of the input row
        key("Return")
        key("Return")  # "дано в долг"
        type_text("20112026")
        key("Return")
        type_text("10112026")
        key("Return")
        warning = wait_window("Сообщение", timeout=10)
        s.shot("10-overdue-warning.png")
        s.focus(warning)
        key("Return")
        wait_gone("Сообщение")
        s.focus(main_window)
        type_text("Сосед")
        key("Return")
        type_text("2000")
        key("Return")
        type_text("x")
        key("Return")
        s.shot("11-show-flag-list.png")
        key("Escape")
        # Clicks select: the debtor renamed, a repayment typed.
        click(main_window, 376, 134)  # the debtor
        key("Return")
        type_text("Петр")
        key("Return")
        key("Escape")
        s.shot("12-debtor-clicked.png")
        click(main_window, 930, 134)  # the repayment date of the input row
        key("Return")
        type_text("21112026")
        key("Return")
        type_text("500")
        key("Return")
        key("Escape")
        s.shot("13-repayment-clicked.png")
        s.close(main_window)

        food = read_table(os.path.join(s.base, "Base1", "vidrashod"))
        assert food and sorted(food[-1][1:]) == ["батон", "сыр"], food
        expenses = [row for row in read_table(os.path.join(s.base, "Base1", "rashod")) if len(row) > 3 and row[3]]
        assert [row[3] for row in expenses] == ["40"], expenses
        picked = (datetime.date.today() + datetime.timedelta(days=2)).strftime("%d.%m.%Y")
        assert expenses[0][0] == picked, "the calendar's day %s taken: %s" % (picked, expenses)
        debts = read_table(os.path.join(s.base, "Base1", "dolg"))
        assert [row[3] for row in debts if len(row) > 3 and row[3]] == ["Петр"], debts
        repaid = read_table(os.path.join(s.base, "Base1", "Debt", "debt0"))
        assert [row[:2] for row in repaid if len(row) > 1 and row[1]] == [["21.11.2026", "500"]], repaid
        ok = True
    finally:
        s.finish(ok)
    print("ok:", os.path.basename(s.shots))


if __name__ == "__main__":
    run_script(main)
