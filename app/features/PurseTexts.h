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
