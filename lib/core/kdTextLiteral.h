#pragma once
// T(): a text constant as a QString. The texts headers of every layer hold
// their texts as char16_t literals (nothing is built before a text is
// shown); code takes one with T(ModelTexts::X). The one helper for that job.

#include <QString>

inline QString T(const char16_t* text)
{
    return QString::fromUtf16(text);
}
