#pragma once
// User-facing texts of the cell commits and the operation grids, exactly as
// the program shows them.

namespace EditTexts {

inline constexpr const char16_t* BasePurseRateIsOne = u"Курс базового кошелька всегда равен 1";
// A purse rate must be a positive number: every total divides or multiplies by it.
inline constexpr const char16_t* PurseRatePositive = u"Курс кошелька должен быть больше нуля";
inline constexpr const char16_t* NameTaken1 = u"Название \"";
inline constexpr const char16_t* NameTaken2 = u"\" уже есть в таблице";
inline constexpr const char16_t* PurseTaken1 = u"Кошелек \"";
inline constexpr const char16_t* UserTaken1 = u"Пользователь \"";
inline constexpr const char16_t* AlreadyExists = u"\" уже существует";
inline constexpr const char16_t* NegativeSum = u"Сумма не может быть отрицательной";
inline constexpr const char16_t* LastAdministrator = u"Должен остаться хотя бы один администратор!";
inline constexpr const char16_t* DueDatePassed = u"Срок возвращения долга уже прошел";

} // namespace EditTexts
