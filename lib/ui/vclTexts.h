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
