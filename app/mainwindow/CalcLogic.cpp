/*
 * Implements the calculator as a state machine driven by button tags. Press sends each tag by
 * range to memory, entry or operator handling. Digits edit FDisplay at the caret and selection
 * given by SetSelection. An operator press applies the pending operator through ApplyOperator,
 * with the accumulator as left operand and the entry as right. It then stores the new operator,
 * reads the result back into the accumulator and restarts the entry at "0". Results are formatted
 * with "," into FShown. A division by zero or a non-finite result goes to SetError. The memory
 * keys read from, or add to, the number on show.
 */
#include "CalcLogic.h"

#include "AmountText.h"
#include "MainWindowTexts.h"

#include <algorithm>
#include <cmath>

namespace {

// One "0" text is used for every reset and comparison; comparisons are by text, so "0,0" or "-0"
// do not count as the empty entry.
const QString& ZeroText()
{
    static const QString zero(QStringLiteral("0"));
    return zero;
}

QString ErrorText()
{
    return QString::fromUtf16(MainWindowTexts::CalcError);
}

// Maps an operator tag to the character kept in FPending. Any other tag, TagClear included, gives
// a null QChar, which PressOperatorButton ignores.
QChar OperatorOfTag(int tag)
{
    switch (tag) {
    case TCalcLogic::TagMul: return u'*';
    case TCalcLogic::TagAdd: return u'+';
    case TCalcLogic::TagSub: return u'-';
    case TCalcLogic::TagDiv: return u'/';
    case TCalcLogic::TagEquals: return u'=';
    default: return QChar();
    }
}

// TagComma, TagSign and TagDel give a null QChar here, so PressDigitButton handles them in its
// switch instead.
QChar DigitOfTag(int tag)
{
    switch (tag) {
    case TCalcLogic::Tag0: return u'0';
    case TCalcLogic::Tag1: return u'1';
    case TCalcLogic::Tag2: return u'2';
    case TCalcLogic::Tag3: return u'3';
    case TCalcLogic::Tag4: return u'4';
    case TCalcLogic::Tag5: return u'5';
    case TCalcLogic::Tag6: return u'6';
    case TCalcLogic::Tag7: return u'7';
    case TCalcLogic::Tag8: return u'8';
    case TCalcLogic::Tag9: return u'9';
    default: return QChar();
    }
}

// The general float text with the display's "," (the runtime's FloatToStr).
QString FloatToStr(long double value)
{
    return FormatGeneral(value, u',');
}

}  // namespace

TCalcLogic::TCalcLogic()
{
    Reset();
}

void TCalcLogic::Reset()
{
    // FCaret ends up after this "0", at 1.
    FDisplay = ZeroText();
    FShown = FDisplay;
    FAccumulator = 0;
    FMemory = 0;
    FPending = QChar();
    FMemoryMark = false;
    FEntry = false;
    FCaret = int(FShown.size());
    FSelLength = 0;
}

QString TCalcLogic::NormalizeDisplay(const QString& s)
{
    // Examples: "007,50" becomes "7,5", ",5" becomes "0,5", and "000" becomes "0". "100" keeps its
    // zeros because it has no separator, and "-05" stays as it is because the sign stops the
    // leading-zero scan.
    QString r = s;
    qsizetype lead = 0;
    while (lead < r.size() && r[lead] == u'0')
        ++lead;
    r.remove(0, lead);
    qsizetype sep = r.indexOf(u',');
    if (sep < 0)
        sep = r.indexOf(u'.');
    if (sep == 0) {
        r.prepend(u'0');
        sep = 1;
    }
    // Trailing zeros are fractional only without an exponent: "1,5E20" keeps
    // its exponent whole.
    if (sep > 0 && !r.contains(u'E') && !r.contains(u'e')) {
        while (r.endsWith(u'0'))
            r.chop(1);
    }
    if (r.endsWith(u'.') || r.endsWith(u','))
        r.chop(1);
    if (r.isEmpty() || r == u",")
        return ZeroText();
    return r;
}

bool TCalcLogic::ParseCalcNumber(const QString& text, long double& value)
{
    value = 0;
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from].unicode() < 33)
        ++from;
    while (to > from && text[to - 1].unicode() < 33)
        --to;
    if (from == to)
        return false;
    QString t = text.mid(from, to - from);
    t.replace(u',', u'.');
    long double v = 0;
    // ValExtended reads "." as the separator, hence the replace above. Callers that ignore the
    // result get 0 for an unreadable text such as "ERROR".
    if (ValExtended(t, v) != 0)
        return false;
    value = v;
    return true;
}

void TCalcLogic::SetSelection(int start, int length)
{
    // Only negatives are clamped here; PressDigitButton clamps both values to the entry's length.
    FCaret = std::max(0, start);
    FSelLength = std::max(0, length);
}

void TCalcLogic::DoBeep()
{
    if (OnBeep)
        OnBeep();
}

void TCalcLogic::SetError()
{
    // FPending and the memory are kept. FDisplay becomes "0", so the next digit starts a fresh
    // number.
    FAccumulator = 0;
    FShown = ErrorText();
    FDisplay = ZeroText();
    FEntry = false;
    FCaret = int(FShown.size());
}

void TCalcLogic::ShowDisplay()
{
    FShown = FDisplay;
}

void TCalcLogic::Press(int tag)
{
    // TagMul..TagSub also covers TagEquals, TagClear and TagDiv. TagMemoryMark (0) and tags
    // outside 0-23 do nothing.
    if (tag >= TagMC && tag <= TagMPlus)
        MemoryOperation(tag);
    else if (tag >= Tag7 && tag <= TagDel)
        PressDigitButton(tag);
    else if (tag >= TagMul && tag <= TagSub)
        PressOperatorButton(tag);
}

void TCalcLogic::ApplyOperator(QChar op)
{
    // Saved before ShowDisplay below overwrites FShown with the entry, because the default branch
    // needs the number that was on show.
    const QString shownBefore = FShown;
    long double value = 0;
    // An empty or unreadable entry counts as 0.
    ParseCalcNumber(FDisplay, value);
    FDisplay = NormalizeDisplay(FDisplay);
    ShowDisplay();
    FCaret = int(FShown.size());

    long double result = FAccumulator;
    bool error = false;
    switch (op.unicode()) {
    case u'*': result = FAccumulator * value; break;
    case u'+': result = FAccumulator + value; break;
    case u'-': result = FAccumulator - value; break;
    case u'/':
        // By value, not by text: "-0" divides by zero as well.
        if (value == 0)
            error = true;
        else
            result = FAccumulator / value;
        break;
    case u'=':
        // A number entered after "=" starts a new calculation instead of
        // being dropped for the old result.
        if (FEntry)
            result = value;
        break;
    default:
        // No operator yet: an entry is the first operand as it stands.
        if (FEntry)
            return;
        // Nothing entered: the number on show (recalled, stored, its sign
        // changed) is the first operand, not the "0" behind it.
        ParseCalcNumber(NormalizeDisplay(shownBefore), result);
        break;
    }
    // isfinite also catches an overflow to infinity or a NaN.
    if (error || !std::isfinite(result)) {
        SetError();
        return;
    }
    FAccumulator = result;
    // PressOperatorButton reads this text back into the accumulator, so the accumulator ends up
    // holding what the display shows.
    FDisplay = FloatToStr(result);
    ShowDisplay();
    FCaret = int(FShown.size());
}

void TCalcLogic::PressOperatorButton(int tag)
{
    if (tag == TagClear) {
        // C clears the entry, the accumulator and the pending operator; the memory and its mark
        // stay.
        FDisplay = ZeroText();
        FAccumulator = 0;
        FPending = QChar();
        FEntry = false;
        ShowDisplay();
        FCaret = int(FShown.size());
        return;
    }
    const QChar op = OperatorOfTag(tag);
    if (op.isNull())
        return;
    // Trace of 2 + 3 * 4 =: "+" finds no operator and keeps 2; "*" computes 2+3=5; "=" computes
    // 5*4=20. A further "=" repeats with no entry and leaves 20.
    ApplyOperator(FPending);
    FPending = op;
    ParseCalcNumber(FDisplay, FAccumulator);
    FDisplay = ZeroText();
    FEntry = false;
    FCaret = int(FShown.size());
}

void TCalcLogic::PressDigitButton(int tag)
{
    if (FDisplay == ErrorText())
        FDisplay = ZeroText();
    int caret = FCaret;
    int sel = FSelLength;
    FSelLength = 0;
    // The window may show a result longer than the entry behind it.
    auto clampToDisplay = [&]() {
        caret = std::clamp(caret, 0, int(FDisplay.size()));
        sel = std::clamp(sel, 0, int(FDisplay.size()) - caret);
    };

    const QChar digit = DigitOfTag(tag);
    if (!digit.isNull()) {
        // With 15 characters the display is full. A sign counts toward the limit.
        if (FDisplay.size() > MaxDisplayLength - 1) {
            DoBeep();
            return;
        }
        // The lone "0" is emptied so the first digit replaces it: with the caret at 1 in "0", the
        // clamp moves it to 0 and "5" gives "5", not "05".
        if (FDisplay == ZeroText())
            FDisplay.clear();
        clampToDisplay();
        // A selection is replaced by the digit; with no selection this is an insert at the caret.
        FDisplay.replace(caret, sel, digit);
        FCaret = caret + 1;
        FEntry = true;
        ShowDisplay();
        return;
    }
    switch (tag) {
    case TagComma:
        // The display's length limit holds for the separator too.
        if (FDisplay.contains(u',') || FDisplay.size() > MaxDisplayLength - 1) {
            DoBeep();
            return;
        }
        clampToDisplay();
        // Here "0" is not emptied, so a separator typed after it gives "0,".
        FDisplay.replace(caret, sel, u',');
        FCaret = caret + 1;
        FEntry = true;
        ShowDisplay();
        return;
    case TagSign:
        // During an entry the leading minus is toggled, and the caret moves with the text.
        if (FDisplay != ZeroText()) {
            clampToDisplay();
            if (FDisplay.startsWith(u'-')) {
                FDisplay.remove(0, 1);
                FCaret = std::max(0, caret - 1);
            } else {
                FDisplay.prepend(u'-');
                FCaret = caret + 1;
            }
            FEntry = true;
            ShowDisplay();
            return;
        }
        // A fresh entry: the sign of the result on show changes, and the
        // result goes on with it.
        {
            long double shownValue = 0;
            // There is nothing to negate when "0" or "ERROR" is on show.
            if (FShown == ZeroText() || !ParseCalcNumber(FShown, shownValue))
                return;
            const int shownCaret = std::clamp(caret, 0, int(FShown.size()));
            if (FShown.startsWith(u'-')) {
                FShown.remove(0, 1);
                FCaret = std::max(0, shownCaret - 1);
            } else {
                FShown.prepend(u'-');
                FCaret = shownCaret + 1;
            }
            // The accumulator follows the sign, so after 2*3= shows 6, "+/-" shows -6 and a
            // further "=" gives -6.
            ParseCalcNumber(FShown, FAccumulator);
        }
        return;
    case TagDel:
        if (FDisplay == ZeroText()) {
            DoBeep();
            return;
        }
        // Deleting the only character leaves "0", with the caret after it.
        if (FDisplay.size() == 1) {
            FDisplay = ZeroText();
            FCaret = 1;
        } else {
            clampToDisplay();
            // There is no character before the caret to delete.
            if (caret == 0) {
                DoBeep();
                return;
            }
            FDisplay.remove(caret - 1, 1);
            FCaret = caret - 1;
            // A lone sign is no number.
            if (FDisplay == u"-") {
                FDisplay = ZeroText();
                FCaret = 1;
            }
        }
        ShowDisplay();
        return;
    default:
        return;
    }
}

void TCalcLogic::MemoryOperation(int code)
{
    switch (code) {
    case TagMC:
        FMemory = 0;
        FMemoryMark = false;
        return;
    case TagMR: {
        // With an operator waiting, the recalled number is its operand and
        // the accumulator stays.
        const bool operand = !FPending.isNull() && FPending != u'=';
        if (!operand)
            ParseCalcNumber(NormalizeDisplay(FShown), FAccumulator);
        FDisplay = NormalizeDisplay(FloatToStr(FMemory));
        ShowDisplay();
        FCaret = int(FShown.size());
        // With no operator, the recalled number lives only in FShown; ApplyOperator's default
        // branch picks it up from there. With an operator waiting (even "="), it counts as an
        // entry, so after "=" it starts a new calculation.
        if (FPending.isNull()) {
            FDisplay = ZeroText();
            FEntry = false;
        } else {
            FEntry = true;
        }
        return;
    }
    case TagMS:
    case TagMPlus: {
        // The waiting operator is finished first, so "2 + 3 MS" stores 5.
        if (!FPending.isNull()) {
            ApplyOperator(FPending);
            FPending = QChar();
        }
        FShown = NormalizeDisplay(FShown);
        long double value = 0;
        ParseCalcNumber(FShown, value);
        // MS sets the mark even for 0; M+ sets it only for a nonzero sum. Neither clears it.
        if (code == TagMS) {
            FMemory = value;
            FMemoryMark = true;
        } else {
            const long double sum = FMemory + value;
            if (!std::isfinite(sum)) {
                // The memory keeps what it had.
                SetError();
                return;
            }
            FMemory = sum;
            if (FMemory != 0)
                FMemoryMark = true;
        }
        // The next digit starts a new number, and the stored number stays on show as the next
        // first operand.
        FDisplay = ZeroText();
        FEntry = false;
        FCaret = int(FShown.size());
        return;
    }
    default:
        return;
    }
}

int TCalcLogic::TagOfChar(QChar c)
{
    // Backspace (8) deletes, Enter (13) means "=", "." is a second separator key, and "x" changes
    // the sign.
    switch (c.unicode()) {
    case 8: return TagDel;
    case 13:
    case u'=': return TagEquals;
    case u'*': return TagMul;
    case u'+': return TagAdd;
    case u'-': return TagSub;
    case u'/': return TagDiv;
    case u',':
    case u'.': return TagComma;
    case u'0': return Tag0;
    case u'1': return Tag1;
    case u'2': return Tag2;
    case u'3': return Tag3;
    case u'4': return Tag4;
    case u'5': return Tag5;
    case u'6': return Tag6;
    case u'7': return Tag7;
    case u'8': return Tag8;
    case u'9': return Tag9;
    case u'C':
    case u'c':
    case u'S':
    case u's':
    case 0x0421:  // Cyrillic Es, where the C key is on a Russian layout
    case 0x0441: return TagClear;
    case u'x': return TagSign;
    default: return -1;
    }
}

int TCalcLogic::TagOfCtrlKey(int vk)
{
    // The virtual codes of letter keys are their capital letters, so Ctrl+L, R, M and P give MC,
    // MR, MS and M+.
    switch (vk) {
    case 'L': return TagMC;
    case 'R': return TagMR;
    case 'M': return TagMS;
    case 'P': return TagMPlus;
    default: return -1;
    }
}
