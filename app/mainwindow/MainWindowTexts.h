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

// The information dialog's button (its other texts are built at run time).
inline constexpr const char16_t* BaseFormOk = u"Ok";

// The main window: its caption (with the leading blank), the question at
// close, and the components' captions as the form resource gives them.
inline constexpr const char16_t* MainCaption = u" Tolvaria";
// After the caption while the base's folder could not be read: what the
// window shows is not the base, and nothing of it is written.
inline constexpr const char16_t* BaseNotReadNote = u" — база не прочитана, изменения не будут сохранены";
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
// Why the copy was not made: it is of the written tables only.
inline constexpr const char16_t* AutoCopyNotAllSaved = u"не все файлы базы удалось сохранить";
inline constexpr const char16_t* QuitWithoutSaving = u"Выйти из программы без сохранения? (Нет - остаться в программе)";
// Every table was written; only a folder's flush or the copy failed.
inline constexpr const char16_t* QuitTablesWritten =
    u"Все таблицы записаны. Выйти из программы? (Нет - остаться в программе)";
// The files are in the folder, but its new entries may not outlive a crash.
inline constexpr const char16_t* WrittenNotFlushed =
    u"Таблицы записаны, но не удалось сбросить на диск папку (при сбое питания последние изменения могут пропасть):";
inline constexpr const char16_t* WrittenNotFlushedMany =
    u"Таблицы записаны, но не удалось сбросить на диск папки (при сбое питания последние изменения могут пропасть):";
// The copy holds what was read: the tables it lacks, each with why.
inline constexpr const char16_t* AutoCopyLacks =
    u"Автоматическая копия базы сделана без файлов, которые не удалось прочитать:";
// Such a copy did not replace the day's earlier one, which holds them: where it went.
inline constexpr const char16_t* AutoCopyBeside =
    u"Прежняя копия за этот день оставлена как была (в ней эти файлы есть), новая записана рядом: ";

// The help file exists but nothing on the machine opened it: where it is,
// so the user can open it by hand.
inline constexpr const char16_t* HelpNotOpened =
    u"Не удалось открыть справку: нет программы, которая открывает такие файлы.";
inline constexpr const char16_t* HelpFileIs = u"Файл справки: ";

// The main menu's items (the help items' captions are built at run time).
namespace MenuTexts {
inline constexpr const char16_t* Calc = u"Калькулятор";
inline constexpr const char16_t* Excel = u"Выгрузить в электронную таблицу (Excel, OpenOffice и т.п.)";
inline constexpr const char16_t* ExcelAs = u"Выгрузить в электронную таблицу как...";
inline constexpr const char16_t* CreateArhiv = u"Создать резервную копию баз пользователя";
inline constexpr const char16_t* OpenArhiv = u"Восстановить резервную копию";
inline constexpr const char16_t* Exit = u"Выход";
inline constexpr const char16_t* Pravka = u"Исправить запись";
inline constexpr const char16_t* Delete = u"Удалить";
inline constexpr const char16_t* AddVid = u"Добавить вид расхода";
inline constexpr const char16_t* DeleteVid = u"Удалить вид расхода";
inline constexpr const char16_t* RenameVid = u"Переименовать столбец";
inline constexpr const char16_t* BaseUser = u"Базы пользователей";
inline constexpr const char16_t* ParolUser = u"Сменить пароль";
inline constexpr const char16_t* Filter = u"Фильтр";
inline constexpr const char16_t* Print = u"Печать таблицы";
inline constexpr const char16_t* ClearBase = u"Очистить таблицы";
inline constexpr const char16_t* NewUser = u"Сменить пользователя";
inline constexpr const char16_t* PathBase = u"Где хранятся базы программы";
inline constexpr const char16_t* FilterPresets[7] = {u"Нет",           u"Сегодня",         u"Текущая неделя",
                                                     u"Последние 7 дней", u"Текущий месяц", u"Последний месяц",
                                                     u"Настраиваемый"};
// The grids' popup: item 0 on a kind cell of the expense-kind base.
inline constexpr const char16_t* DeleteCell = u"Удалить ячейку";
inline constexpr const char16_t* DeleteColumnQuestion = u"Вы действительно хотите удалить столбец?";
inline constexpr const char16_t* KindNamePrompt = u"Введите название вида расхода";
// The kind pickers' popup.
inline constexpr const char16_t* AddRecord = u"Добавить запись";
inline constexpr const char16_t* EditRecord = u"Исправить запись";
// The purses' and users' popup.
inline constexpr const char16_t* DeletePurseUser = u"Удалить запись";
inline constexpr const char16_t* TransferMoney = u"Перенести деньги";
}  // namespace MenuTexts

// The clear-tables dialog.
namespace ClearTexts {
inline constexpr const char16_t* Caption = u"Очистить таблицы";
inline constexpr const char16_t* FromLabel = u"С какой даты ";
inline constexpr const char16_t* ToLabel = u"До какой даты ";
inline constexpr const char16_t* TablesLabel = u"Очистить записи в таблицах";
inline constexpr const char16_t* Tables[6] = {u"Таблица расходов",        u"Таблица доходов",
                                              u"Таблица долгов",          u"Таблица планов-расходов",
                                              u"Таблица планов-доходов", u"Таблица переноса денег"};
inline constexpr const char16_t* Recalculate = u"Пересчитать сумму в кошельке";
inline constexpr const char16_t* Accept = u"Принять";
inline constexpr const char16_t* Cancel = u"Отмена";
inline constexpr const char16_t* Confirm[4] = {u"Будет произведено удаление всех записей",
                                               u"в выделенных таблицах в указанном диапазоне дат",
                                               u"Восстановление будет невозможно.", u"Продолжить?"};
}  // namespace ClearTexts

}  // namespace MainWindowTexts
