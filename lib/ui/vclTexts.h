#pragma once
// The texts of the application framework that the user sees, exactly as the
// program shows them. One header for all of lib/ui: append, never reword.

#include <QString>

// Text of a table entry below as a QString.
inline QString VclText(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// ---------------------------------------------------------------------------
// Message box: the titles that replace the builder's English ones, by kind.

inline constexpr char16_t TxtTitleWarning[] = u"Предупреждение";
inline constexpr char16_t TxtTitleError[] = u"Ошибка";
inline constexpr char16_t TxtTitleInformation[] = u"Сообщение";
inline constexpr char16_t TxtTitleConfirm[] = u"Подтвердите";

// Button captions, in the toolkit's button order ("OK" is Latin, "Нет Всем"
// and "Да Всем" with a capital В).
inline constexpr char16_t TxtButtonYes[] = u"Да";
inline constexpr char16_t TxtButtonNo[] = u"Нет";
inline constexpr char16_t TxtButtonOK[] = u"OK";
inline constexpr char16_t TxtButtonCancel[] = u"Отмена";
inline constexpr char16_t TxtButtonAbort[] = u"Прервать";
inline constexpr char16_t TxtButtonRetry[] = u"Повтор";
inline constexpr char16_t TxtButtonIgnore[] = u"Пропуск";
inline constexpr char16_t TxtButtonAll[] = u"Все";
inline constexpr char16_t TxtButtonNoToAll[] = u"Нет Всем";
inline constexpr char16_t TxtButtonYesToAll[] = u"Да Всем";
inline constexpr char16_t TxtButtonHelp[] = u"Помощь";

// ---------------------------------------------------------------------------
// Library reports shown in a box: exceptions carry this caption, assertions none.

inline constexpr char16_t TxtApplicationError[] = u"Application Error";

// ---------------------------------------------------------------------------
// Date picker: a typed text that names no date (the text follows).

inline constexpr char16_t TxtNoSuchDate[] = u"Такой даты нет: ";
// What is wrong with it, after the text: a day the month lacks (%1 its last
// day), a month past 12.
inline constexpr char16_t TxtNoSuchDay[] = u". В этом месяце числа с 01 по %1. Введите дату ещё раз.";
inline constexpr char16_t TxtNoSuchMonth[] = u". Месяц должен быть от 01 до 12. Введите дату ещё раз.";
// A date outside the range the field takes (%1 the text, %2 and %3 the range).
inline constexpr char16_t TxtDateOutOfRange[] =
    u"Дата %1 вне допустимого диапазона: программа принимает даты с %2 по %3. Введите дату ещё раз.";
// A text that is no date at all (a paste).
inline constexpr char16_t TxtNotADate[] = u"Это не дата: «%1». Введите дату в виде ДД.ММ.ГГГГ.";

// ---------------------------------------------------------------------------
// Graph component: its own English texts, as the program shows them.

inline constexpr char16_t TxtGraphNegativeValues[] = u"Not supported for negative values.";
inline constexpr char16_t TxtGraphTypeNotSupported[] = u"DefaultGraphType not supported";
inline constexpr char16_t TxtGraphHeader[] = u"Header";
inline constexpr char16_t TxtGraphXAxisHeader[] = u"x-axis header";
inline constexpr char16_t TxtGraphYAxisHeader[] = u"y-axis header";
inline constexpr char16_t TxtGraphSeriesLegend[] = u"Series Legend";

// ---------------------------------------------------------------------------
// File and folder dialogs: captions when the caller gives none, and the
// labels and buttons (set whatever translation of the toolkit is installed).

inline constexpr char16_t TxtDialogOpenTitle[] = u"Открыть файл";
inline constexpr char16_t TxtDialogSaveTitle[] = u"Сохранить файл";
inline constexpr char16_t TxtDialogFolderTitle[] = u"Выбор папки";
inline constexpr char16_t TxtDialogLookIn[] = u"Папка:";
inline constexpr char16_t TxtDialogFileName[] = u"Имя файла:";
inline constexpr char16_t TxtDialogFolderName[] = u"Папка:";
inline constexpr char16_t TxtDialogFileType[] = u"Тип файлов:";
inline constexpr char16_t TxtDialogOpen[] = u"Открыть";
inline constexpr char16_t TxtDialogSave[] = u"Сохранить";
inline constexpr char16_t TxtDialogChoose[] = u"Выбрать";
inline constexpr char16_t TxtDialogCancel[] = u"Отмена";
