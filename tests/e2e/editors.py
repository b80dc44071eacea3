#!/usr/bin/env python3
"""The in-place editors of the real Corvello against the wheel and a paste.

First start on a fresh data folder. On the bases page (F7) the kind "Еда"
gets the names "хлеб" and "сыр". Enter on "хлеб" opens its editor with the
name selected; "батон" typed over it, one step of the mouse wheel over the
grid, Enter and Escape, as a hurried user does: "батон" replaces "хлеб"
and "сыр" stays. On the expenses page (F2) "7abc" is copied from the search
box with Ctrl+A and Ctrl+C and pasted into the sum's editor with Ctrl+V:
Enter is answered with "Неправильная формула" and nothing is booked; "40"
typed over the pasted text is. The input row's calendar is worked twice by
keyboard alone (Enter, Down, two Rights, Enter, Escape, Escape), and the
row's date is then changed in its calendar on that later opening: Down opens
it, two Rights, Enter picks the day and Enter takes it. In the print dialog a date typed after Shift+Tab is
taken with no message. The clear dialog's two calendars, by keyboard, pick
that same day, and the expenses of that day are cleared. On the debts page (F4) a debt is typed whose
due date lies before its date: the warning is closed with Enter and the
show-flag list left with Escape, and then clicks still select in both grids:
Enter on the clicked debtor renames him, Enter on the clicked repayment date
types a repayment. F10 and "Да": the kind file, the expense file, the debts
file and the repayment file hold what was taken.

Pictures of each step are kept in the artefacts folder.
"""

import os
import time

from xsession import (session_from_arguments, run_script, click, key, read_table, run, type_text, visible, wait_gone,
                      wait_window)


# The date cell of the expenses' input row, under the one row typed.
INPUT_ROW_Y = 134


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

        # The input row's calendar, twice as a person does it: the date
        # cell, Enter, Down, two days right, Enter picks the day; Escape,
        # Escape. The editor put away must not cost its calendar the keys.
        key("Escape")
        for opening in (1, 2):
            click(main_window, 150, INPUT_ROW_Y)  # the date of the input row
            key("Return")
            key("Down")
            key("Right", 0.3)
            key("Right")
            key("Return")
            s.shot("9-%d-input-row-day-picked.png" % opening)
            key("Escape")
            key("Escape")

        # The date of that row from its calendar, by keyboard alone, on a
        # later opening of the editor: Down opens it, two days right, Enter
        # picks the day, Enter takes it.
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

        # The print dialog entered back by Shift+Tab: the date typed there
        # replaces the whole date, from its day, with no message.
        key("Escape")
        click(main_window, 73, 6)  # "Действия"; Up takes its last item
        key("Up")
        key("Return")
        dialog = wait_window("Печать таблицы")
        s.focus(dialog)
        type_text("01112026")
        key("Tab")
        type_text("31122026")
        key("shift+Tab")
        type_text("05112026")
        time.sleep(1.0)
        s.shot("9f-print-shift-tab.png")
        assert not visible("Ошибка"), "a date typed after Shift+Tab is refused"
        for _ in range(3):
            key("Tab")  # to "Отмена"
        key("Return")
        wait_gone("Печать таблицы")

        # The clear dialog's calendars by keyboard: the expense's day (two
        # days on) to the same day, ticked for expenses; its row goes.
        s.focus(main_window)
        click(main_window, 190, 6)  # "Администрирование"
        key("Down")
        key("Return")
        dialog = wait_window("Очистить таблицы")
        time.sleep(0.5)
        s.focus(dialog)
        click(dialog, 60, 48)  # the day of "С какой даты"
        key("Down")
        s.shot("9g-clear-calendar.png")
        key("Right", 0.3)
        key("Right")
        key("Return")
        key("Tab")  # "До какой даты"
        key("F4")
        key("Right", 0.3)
        key("Right")
        key("Return")
        s.shot("9h-clear-period.png")
        key("Tab")
        key("space")  # "Таблица расходов"
        key("Return")
        question = wait_window("Подтвердите", timeout=10)
        s.focus(question)
        key("shift+Tab")  # "Да"; "Нет" is the default
        key("Return")
        wait_gone("Очистить таблицы")
        s.shot("9i-cleared.png")

        # The debts page: a debt whose due date is before its date.
        s.focus(main_window)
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
        # The row of the day picked in the cell's calendar went with the
        # period of that one day picked in the clear dialog's calendars.
        expenses = [row for row in read_table(os.path.join(s.base, "Base1", "rashod")) if len(row) > 3 and row[3]]
        assert expenses == [], "the calendars' day two days on: %s" % expenses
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
