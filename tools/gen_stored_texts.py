#!/usr/bin/env python3
"""Prints the stored (scrambled) texts of app/mainwindow/Basa_Unit.cpp as C++
arrays. Each text is code page 1251; value i (counting from 1) holds
((byte + 52) mod 256) XOR (low byte of 99 * i + 1100) in its low byte and
noise in its high byte, which the reader ignores. Paste the output over the
block between the "stored texts" markers, then `git clang-format`. The tests
read every text back with Python's own code page 1251 codec."""

import random

TEXTS = [
    ("CaptionData", "О программе"),
    ("A1Data", "Корвелло: домашние счета"),
    ("A2Data", "Версия: 1.0.0"),
    ("LinkData", "https://example.org/"),
    ("A4Data", "Учет доходов, расходов, долгов и накоплений семьи"),
    ("B1Data", "Добро пожаловать в программу!"),
    ("B2Data", "Вы вошли как администратор."),
    ("ExportProgramData", "tabexport"),
    ("ExportTitleData", "Программа выгрузки таблиц в файл"),
    ("PrinterTitleData", "Программа, печатающая таблицы"),
    ("PrinterProgramData", "Vesdrin"),
    ("HelpFileData", "corvello.html"),
]


def scramble(text, rng):
    values = []
    for i, b in enumerate(text.encode("cp1251"), 1):
        low = ((b + 52) % 256) ^ ((99 * i + 1100) & 0xFF)
        values.append(rng.randrange(1, 7) << 8 | low)
    return values


def main():
    rng = random.Random(1100)
    for name, text in TEXTS:
        values = scramble(text, rng)
        print(f"// \"{text}\"")
        print(f"constexpr uint16_t {name}[] = {{")
        for i in range(0, len(values), 12):
            print("    " + ", ".join(f"0x{v:04X}" for v in values[i:i + 12]) + ",")
        print("};")


if __name__ == "__main__":
    main()
