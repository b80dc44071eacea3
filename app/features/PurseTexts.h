#pragma once
// User-facing texts of the purses page and the transfer dialog, exactly as
// the program shows them (spelling included).

namespace PurseTexts {

// The purse panel and the transfer grid.
inline constexpr const char16_t* BasePurseLabel = u"Базовый кошелек : ";
inline constexpr const char16_t* PurseDefaultCheck = u"Вставлять базовый кошелек в таблицы по умолчанию";
inline constexpr const char16_t* TransferCaption = u"Таблица переноса денег между кошельками";

// Deleting a purse.
inline constexpr const char16_t* BasePurseNotDeleted = u"Базовый кошелек удалять нельзя";
inline constexpr const char16_t* ConfirmDeletePurse = u"Вы действительно хотите удалить кошелек?";
inline constexpr const char16_t* UsedByRashod = u"Существуют расходы, связанные с удаляемым кошельком.";
inline constexpr const char16_t* UsedByDohod = u"Существуют доходы, связанные с удаляемым кошельком.";
inline constexpr const char16_t* UsedByDolg = u"Существуют долги, связанные с удаляемым кошельком.";
inline constexpr const char16_t* UsedByPlanDohod = u"Существуют планы по доходам, связанные с удаляемым кошельком.";
inline constexpr const char16_t* UsedByPlan = u"Существуют планы по расходам, связанные с удаляемым кошельком.";
inline constexpr const char16_t* UsedByTransfer = u"Существует перенос денег, связанный с удаляемым кошельком.";
inline constexpr const char16_t* UsedByVozvrat = u"Существует возврат долга, связанный с удаляемым кошельком.";
inline constexpr const char16_t* PurseDeleted = u"Кошелек удален.";
inline constexpr const char16_t* RecordsStay = u"Записи с удаленным кошельком остались";
inline constexpr const char16_t* InTheTable = u"в таблице";
inline constexpr const char16_t* ListRashod = u" расходов, ";
inline constexpr const char16_t* ListDohod = u" доходов, ";
inline constexpr const char16_t* ListDolg = u" долгов, ";
inline constexpr const char16_t* ListPlan = u" планов, ";
inline constexpr const char16_t* ListTransfer = u" переноса денег, ";
inline constexpr const char16_t* TotalsWithout = u"Итоги посчитаны без учета этих записей.";

// Renaming a purse while a table that may name it cannot be read: the
// rename waits, since the rows there would keep the old name.
inline constexpr const char16_t* RenameRefused =
    u"Кошелек не переименован: не удалось прочитать таблицы, в которых он может быть указан:";
inline constexpr const char16_t* RenameRefusedWhy =
    u"Записи в них остались бы со старым названием кошелька и выпали бы из итогов.";
inline constexpr const char16_t* RenameRefusedAdvice =
    u"Закройте программу, верните доступ к этим файлам или восстановите базу из резервной копии, "
    u"затем запустите программу и переименуйте кошелек снова.";

// Debts and repayments that name a purse the purse list does not hold.
inline constexpr const char16_t* UnknownPurseRows =
    u"В долгах и возвратах долга есть записи с кошельком, которого нет в списке кошельков:";
inline constexpr const char16_t* UnknownPurseRowsKept =
    u"Эти записи и остатки долга в них сохранены как были, но в итоги они не входят.";
inline constexpr const char16_t* UnknownPurseRowsAdvice =
    u"Добавьте такой кошелек в список кошельков (F7, вкладка «Кошельки») или укажите в записях другой кошелек.";

// The transfer dialog.
inline constexpr const char16_t* TransferFormCaption = u"Перенести деньги";
inline constexpr const char16_t* FromPurse = u"Из какого кошелька";
inline constexpr const char16_t* FromRate = u"Курс первого кошелька";
inline constexpr const char16_t* ToPurse = u"В какой кошелек";
inline constexpr const char16_t* ToRate = u"Курс второго кошелька";
inline constexpr const char16_t* TransferSum = u"Переносимая сумма";
inline constexpr const char16_t* OkCaption = u"Принять";
inline constexpr const char16_t* CancelCaption = u"Отмена";
inline constexpr const char16_t* RateAgainstBase = u"Курс кошелька по отношению к базовому кошельку";
inline constexpr const char16_t* CannotBeZero = u"не может быть равено нулю";
inline constexpr const char16_t* RateOfPurse = u"Курс кошелька ";
inline constexpr const char16_t* AgainstBase = u" по отношению к базовому кошельку";
inline constexpr const char16_t* CannotBeZeroTail = u" не может быть равено нулю";
inline constexpr const char16_t* CardIncomplete = u"Карточка заполнена не полностью";
inline constexpr const char16_t* Pointless = u"Операция не имеет смысла";
inline constexpr const char16_t* PurseEmpty = u"Кошелек пустой. Переносить нечего";
inline constexpr const char16_t* NotEnoughMoney = u"В кошельке нет такой суммы";
// A rate or an amount whose result leaves the number range: nothing is booked.
inline constexpr const char16_t* ResultOutOfRange = u"Курс или сумма в данной операции указаны неверно.";

} // namespace PurseTexts
