#pragma once
// User-facing texts of the main window and its dialogs, exactly as the
// program shows them. Keep every text of app/mainwindow here.

namespace MainWindowTexts {

// The desk calculator.
inline constexpr const char16_t* CalcCaption = u"Калькулятор";
// Shown in place of a result that does not exist (a division by zero, a
// value beyond the number range).
inline constexpr const char16_t* CalcError = u"ERROR";
// The memory mark.
inline constexpr const char16_t* CalcMemoryMark = u"M";

// A name typed under a kind that already has it: "Название \"" + name + "\" уже есть в таблице".
inline constexpr const char16_t* KindNameTakenBefore = u"Название \"";
inline constexpr const char16_t* KindNameTakenAfter = u"\" уже есть в таблице";

// The information dialog's button (its other texts are built at run time).
inline constexpr const char16_t* BaseFormOk = u"Ok";

}  // namespace MainWindowTexts
