#pragma once
// Texts of the analysis page that the model's texts header does not hold,
// exactly as the program uses them. None of them is shown: they are samples
// the page measures its controls by.

namespace AnalisTexts {

// The chooser's line step is the height of this word plus 3.
inline constexpr const char16_t* LineSample = u"Проба";
// Appended to the widest item of a choice box to size the box.
inline constexpr const char16_t* WidthSampleTail = u" 00000";

} // namespace AnalisTexts
