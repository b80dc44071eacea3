#pragma once
// User-facing texts of the bookkeeping model, exactly as the program shows
// them (spelling included). Keep every Russian text of app/model here.

namespace ModelTexts {

// Amounts and formulas.
inline constexpr const char16_t* NumberTooLarge = u"Вы ввели слишком большое число!";
inline constexpr const char16_t* BadFormula = u"Неправильная формула";

// Base names typed into the bases grid of the log-in form.
inline constexpr const char16_t* BaseNameEmpty = u"Имя базы не может быть пустым";
inline constexpr const char16_t* BaseNameNotUnique = u"Имя не уникально";
// The characters the restore's name box refuses; the same list is refused here.
inline constexpr const char16_t* BaseNameBadChars = u"Недопустимые символы >,<,*,?,/,|,\\,:,\"";
// Refusals that keep a base name from becoming a path outside its folder or
// over a shared file.
inline constexpr const char16_t* BaseNameDots = u"Недопустимое имя базы";
inline constexpr const char16_t* BaseNameControlChars = u"Имя базы не может содержать управляющие символы";
inline constexpr const char16_t* BaseNameOuterBlanks = u"Имя базы не может начинаться или заканчиваться пробелом";
inline constexpr const char16_t* BaseNameReserved = u"Имя базы совпадает с именем служебного файла";
inline constexpr const char16_t* BaseNameTooLong = u"Слишком длинное имя базы";

} // namespace ModelTexts
