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

// The main window: its caption (with the leading blank), the question at
// close, and the components' captions as the form resource gives them.
inline constexpr const char16_t* MainCaption = u" Tolvaria";
inline constexpr const char16_t* CloseQuestion = u"Выйти из программы?";
inline constexpr const char16_t* BaseUserButton = u"Базы пользователей";
inline constexpr const char16_t* ParolButton = u"Сменить пароль";
inline constexpr const char16_t* TransferMoneyButton = u"Перенос денег";
inline constexpr const char16_t* MenuFile = u"Файл";
inline constexpr const char16_t* MenuOperation = u"Действия";
inline constexpr const char16_t* MenuAdministration = u"Администрирование";
inline constexpr const char16_t* MenuSort = u"Сортировка";
inline constexpr const char16_t* MenuHelp = u"Помощь";
inline constexpr const char16_t* PopupDelRow = u"Удалить строку";
inline constexpr const char16_t* PopupPravka = u"Редактировать";
inline constexpr const char16_t* PopupAddVid = u"Добавить вид расхода";
inline constexpr const char16_t* PopupDelVid = u"Удалить вид расхода";
inline constexpr const char16_t* PopupRenameCol = u"Переименовать столбец";
inline constexpr const char16_t* PlanTabs[2] = {u"Планирование расходов", u"Планирование доходов"};
inline constexpr const char16_t* BaseTabs[4] = {u"База расходов", u"База доходов", u"Кошельки", u"Пользователи"};
inline constexpr const char16_t* NoAnalysisData = u"Данных для анализа в указанном диапазоне дат не существует";
inline constexpr const char16_t* WholeWordBox = u"целое слово";
inline constexpr const char16_t* CaseBox = u"с учетом регистра";
// The Sort menu's item that reverses the order.
inline constexpr const char16_t* SortReverse = u"В обратном порядке";

// The totals group's caption by page.
inline constexpr const char16_t* TotalsCaptions[5] = {u"Итоги по расходам", u"Итоги по доходам", u"Итоги по долгам",
                                                      u"Итоги по планам", u"Итоги"};

// The tool bar's kind column deletion asks first.
inline constexpr const char16_t* ConfirmDeleteColumn = u"Вы действительно хотите удалить столбец?";

// A close whose saves did not all succeed: the files named, then the choice.
// Staying keeps everything in memory, so nothing typed is lost.
inline constexpr const char16_t* SaveFailedAtClose = u"Не удалось сохранить:";
inline constexpr const char16_t* AutoCopyFailed = u"автоматическую копию базы";
inline constexpr const char16_t* QuitWithoutSaving = u"Выйти из программы без сохранения? (Нет - остаться в программе)";

}  // namespace MainWindowTexts
