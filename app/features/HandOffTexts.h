#pragma once
// Texts of the export and print hand-offs, exactly as the program shows them.

namespace HandOffTexts {

// Failures and the watch timers' boxes.
inline constexpr const char16_t* PrintImpossible = u"Печать не может быть выполнена";
inline constexpr const char16_t* ExportImpossible = u"Выгрузка не может быть выполнена";
inline constexpr const char16_t* WaitExpired = u"Истек период ожидания.";
inline constexpr const char16_t* PrintNotDone = u"Печать не выполнена.";
inline constexpr const char16_t* ExportNotDone = u"Выгрузка не выполнена.";
inline constexpr const char16_t* ProcessStopped = u"Процесс остановлен.";

// A hand-off folder that cannot be used (%1: the folder, %2: what stands in
// its place or the system's reason); the printer words it the same.
inline constexpr const char16_t* PrintFolderUnusable =
    u"Папка задания на печать \"%1\" не может быть использована. Причина: %2.";
inline constexpr const char16_t* ExportFolderUnusable =
    u"Папка задания на выгрузку \"%1\" не может быть использована. Причина: %2.";

// A hand-off file that is not a regular file of this user is never read or
// written; the error box says which and why (%1: the path).
inline constexpr const char16_t* FileIsLink = u"Файл \"%1\" является символической ссылкой и не будет использован.";
inline constexpr const char16_t* FileForeign = u"Файл \"%1\" принадлежит другому пользователю и не будет использован.";
inline constexpr const char16_t* FileNotRegular = u"\"%1\" не является обычным файлом и не будет использован.";
inline constexpr const char16_t* FileNoAccess = u"Нет доступа к файлу \"%1\".";

// The print dialog.
inline constexpr const char16_t* PrintDialogCaption = u"Печать таблицы";
inline constexpr const char16_t* DateFromLabel = u" С даты:";
inline constexpr const char16_t* DateToLabel = u" До даты:";
inline constexpr const char16_t* AcceptButton = u"Принять";
inline constexpr const char16_t* CancelButton = u"Отмена";

// The print caption.
inline constexpr const char16_t* CaptionInterval = u". Интервал дат: с ";
inline constexpr const char16_t* CaptionTill = u" по ";
inline constexpr const char16_t* FilterToday = u" Фильтр - \"Сегодня\"";
inline constexpr const char16_t* FilterWeek = u" Фильтр - \"Текущая неделя\"";
inline constexpr const char16_t* FilterLast7 = u" Фильтр - \"Последние 7 дней\"";
inline constexpr const char16_t* FilterMonth = u" Фильтр - \"Текущий месяц\"";
inline constexpr const char16_t* FilterLast30 = u" Фильтр - \"Последние 30 дней\"";
inline constexpr const char16_t* FilterCustom = u" Фильтр - \"Настраеваемый\"";

} // namespace HandOffTexts
