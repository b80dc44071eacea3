#include "OperationsWithNumbers_Unit.h"

#include "AmountText.h"
#include "AutoCopyNames.h"
#include "ModelMessages.h"
#include "ModelTexts.h"

#include "winFileAPI.h"
#include "wpExceptions.h"
#include "wpFileUtils.h"
#include "wpTypes.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

int GUnitStarts = 0;
TOperationsWithNumbers* GOperationsWithNumbers = nullptr;

bool IsDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool IsOperator(QChar c)
{
    return c == u'*' || c == u'+' || c == u'-' || c == u'/';
}

// The text without characters below code 33 at its ends, "," read as ".".
QString PrepareNumber(const QString& text)
{
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() < 33)
        ++first;
    while (last > first && text[last - 1].unicode() < 33)
        --last;
    QString s = text.mid(first, last - first);
    s.replace(u',', u'.');
    return s;
}

// ---------------------------------------------------------------------------
// The formula reader: left to right, blanks skipped, lenient about anything
// after a complete expression (5abc is 5) and about unclosed parentheses.
//
//   expression = term { ("+" | "-") term }
//   term       = factor { ("*" | "/") factor }
//   factor     = number | "(" expression [any one character] | "+" factor
//              | "-" factor | anything else (0, nothing read)
//   number     = digit { digit | "." }   (1.2.3 reads as 1.2)
//
// A division by zero, a value out of range and absurd nesting (which would
// exhaust the stack) mark the formula faulty: such a value is never stored.
// Whatever the leniency skipped (a character that is no part of a formula,
// a number read only in part, a missing closing parenthesis, text after the
// end) is noted, for the check that the whole text is a formula.

class TExpressionReader {
public:
    explicit TExpressionReader(QStringView text) : FText(text) {}

    bool Evaluate(long double& value)
    {
        FPosition = 0;
        FDepth = 0;
        FFault = false;
        FSkipped = false;
        value = ExprExpression();
        if (FPosition <= FText.size())  // a TAB in the text is not its end
            FSkipped = true;
        return !FFault && std::isfinite(value);
    }
    // Whether the last Evaluate read the text whole.
    bool ReadWhole() const { return !FSkipped; }

private:
    static constexpr int MaxDepth = 256;
    static constexpr char16_t EndMark = 9;  // TAB stands for "past the end"

    void ExprNextChar()
    {
        do {
            ++FPosition;
            FChar = FPosition <= FText.size() ? FText[FPosition - 1] : QChar(EndMark);
        } while (FChar == u' ');
    }

    long double Checked(long double v)
    {
        if (!std::isfinite(v))
            FFault = true;
        return v;
    }

    long double ExprExpression()
    {
        long double result = ExprTerm();
        while (!FFault && (FChar == u'+' || FChar == u'-')) {
            const bool add = FChar == u'+';
            const long double term = ExprTerm();
            result = Checked(add ? result + term : result - term);
        }
        return result;
    }

    long double ExprTerm()
    {
        long double result = ExprFactor();
        while (!FFault && (FChar == u'*' || FChar == u'/')) {
            const bool multiply = FChar == u'*';
            const long double factor = ExprFactor();
            if (!multiply && factor == 0) {
                FFault = true;
                return 0;
            }
            result = Checked(multiply ? result * factor : result / factor);
        }
        return result;
    }

    long double ExprFactor()
    {
        if (FFault)
            return 0;
        if (++FDepth > MaxDepth) {
            FFault = true;
            return 0;
        }
        long double result = 0;
        ExprNextChar();
        if (IsDigit(FChar)) {
            const qsizetype start = FPosition;
            while (IsDigit(FChar) || FChar == u'.')
                ExprNextChar();
            result = ExprNumberValue(FText.mid(start - 1, FPosition - start));
        } else if (FChar == u'(') {
            result = ExprExpression();
            if (FChar != u')')
                FSkipped = true;
            ExprNextChar();  // the closing parenthesis, whatever stands there
        } else if (FChar == u'+') {
            result = ExprFactor();
        } else if (FChar == u'-') {
            result = -ExprFactor();
        } else {
            FSkipped = true;
        }
        --FDepth;
        return result;
    }

    // Val of the run; on an error at position k the text before k is read.
    long double ExprNumberValue(QStringView run)
    {
        // The blanks skipped after the number are no part of it.
        while (!run.isEmpty() && run.back() == u' ')
            run.chop(1);
        long double v = 0;
        int code = ValExtended(run, v);
        if (code > 0)
            FSkipped = true;
        if (code > 0)
            code = ValExtended(run.left(code - 1), v);
        if (code == ValOutOfRange)
            FFault = true;
        return code == 0 ? v : 0;
    }

    QStringView FText;
    qsizetype FPosition = 0;  // 1-based; past the end once FChar is EndMark
    QChar FChar;
    int FDepth = 0;
    bool FFault = false;
    bool FSkipped = false;
};

} // namespace

// ---------------------------------------------------------------------------

bool TOperationsWithNumbers::IsNotBlank(const QString& text) const
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 32; });
}

bool TOperationsWithNumbers::IsNumber(const QString& text) const
{
    const QString s = PrepareNumber(text);
    long double v;
    return !s.isEmpty() && ValExtended(s, v) == 0;
}

bool TOperationsWithNumbers::ParseNumber(const QString& text, long double& value) const
{
    value = 0;
    const QString s = PrepareNumber(text);
    if (s.isEmpty())
        return false;
    long double v;
    if (ValExtended(s, v) != 0)
        return false;
    value = v;
    return true;
}

int32_t TOperationsWithNumbers::ParseInteger(const QString& text) const
{
    if (PrepareNumber(text).isEmpty())
        return 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= n)
        return 0;
    int64_t v = 0;
    for (; i < n; ++i) {
        if (!IsDigit(text[i]))
            return 0;
        v = v * 10 + (text[i].unicode() - u'0');
        if (v > int64_t(INT32_MAX) + 1)
            return 0;
    }
    if (negative)
        v = -v;
    return v >= INT32_MIN && v <= INT32_MAX ? int32_t(v) : 0;
}

bool TOperationsWithNumbers::ParseDate(const QString& text, double& date) const
{
    date = 0.0;
    double serial;
    if (!IsNotBlank(text) || !ParseDateText(text, serial))
        return false;
    date = serial;
    return true;
}

long double TOperationsWithNumbers::RoundToDigits(uint8_t digits, long double value) const
{
    if (!std::isfinite(value))
        return value;
    // Round to nearest, halves to even: the processor's default mode.
    const long double integer = std::nearbyint(value);
    const long double scale = static_cast<float>(std::pow(10.0L, int(digits)));
    if (!std::isfinite(scale))
        return value;  // beyond single precision: nothing left to round
    const long double fraction = std::nearbyint((value - integer) * scale);
    return integer + fraction / scale;
}

bool TOperationsWithNumbers::EvaluateExpression(const QString& text, int digits, QString& result) const
{
    result.clear();
    QString s = text;
    s.replace(u',', u'.');
    long double value;
    if (!TExpressionReader(s).Evaluate(value))
        return false;
    result = FormatFixed(value, digits, u',');
    return true;
}

bool TOperationsWithNumbers::IsWholeFormula(const QString& text) const
{
    // Blanks after the text change nothing NormalizeAmount reads; blanks
    // before it do (" =5" reads as 0), so they stay to be judged.
    QString s = text;
    while (!s.isEmpty() && s.back().unicode() < 33)
        s.chop(1);
    if (s.isEmpty() || s == u"=" || s == u"(")
        return true;
    if (s.startsWith(u'='))
        s.remove(0, 1);
    if (!s.isEmpty() && IsOperator(s.back()))
        s.chop(1);
    s.replace(u',', u'.');
    TExpressionReader reader(s);
    long double value;
    reader.Evaluate(value);
    return reader.ReadWhole();
}

namespace {

// The formula the evaluator reads of a typed amount or rate: a leading "="
// and one trailing operator dropped. False for the texts that store "0"
// without a formula ("", " ", "=", "(").
bool FormulaOfTyped(const QString& text, QString& formula)
{
    if (text.isEmpty() || text == u" " || text == u"=" || text == u"(")
        return false;
    formula = text;
    if (formula.startsWith(u'='))
        formula.remove(0, 1);
    if (!formula.isEmpty() && IsOperator(formula.back()))
        formula.chop(1);
    return true;
}

TAmountStatus RefuseFormula(QString& result)
{
    result = QStringLiteral("0");
    ModelMessages().ShowError(QString::fromUtf16(ModelTexts::BadFormula));
    return TAmountStatus::BadFormula;
}

}  // namespace

TAmountStatus TOperationsWithNumbers::NormalizeAmount(const QString& text, QString& result) const
{
    QString s;
    if (!FormulaOfTyped(text, s)) {
        result = QStringLiteral("0");
        return TAmountStatus::Ok;
    }
    QString t;
    if (!EvaluateExpression(s, 2, t))
        return RefuseFormula(result);
    if (t == u"-")
        t = QStringLiteral("0");

    qsizetype zeros = 0;
    while (zeros < t.size() && t[zeros] == u'0')
        ++zeros;
    t.remove(0, zeros);
    if (t.startsWith(u',') || t.startsWith(u'.'))
        t.prepend(u'0');

    if (t.contains(u',') || t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u',') || t.endsWith(u'.'))
            t.chop(1);
    }
    if (t.isEmpty())
        t = QStringLiteral("0");

    if (t.size() > 17) {
        result = QStringLiteral("0");
        ModelMessages().ShowError(QString::fromUtf16(ModelTexts::NumberTooLarge));
        return TAmountStatus::TooLarge;
    }
    result = t;
    return TAmountStatus::Ok;
}

TAmountStatus TOperationsWithNumbers::NormalizeRate(const QString& text, QString& result) const
{
    QString s;
    if (!FormulaOfTyped(text, s)) {
        result = QStringLiteral("0");
        return TAmountStatus::Ok;
    }
    s.replace(u',', u'.');
    long double value;
    if (!TExpressionReader(s).Evaluate(value))
        return RefuseFormula(result);
    result = RateText(value);
    return TAmountStatus::Ok;
}

QString TOperationsWithNumbers::RateText(long double rate) const
{
    const QString general = FormatGeneral(rate);
    long double back = 0;
    if (ParseNumber(general, back) && std::fabs(back - rate) <= 1e-18L * std::fabs(rate))
        return general;
    return ShortestAmountText(rate, 21);
}

bool TOperationsWithNumbers::CountParentheses(const QString& text) const
{
    QList<qsizetype> opening, closing;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'(')
            opening.append(i);
        else if (text[i] == u')')
            closing.append(i);
    }
    if (closing.size() > opening.size())
        return false;
    for (qsizetype k = 0; k < closing.size(); ++k)
        if (opening[k] > closing[k])
            return false;
    return true;
}

bool TOperationsWithNumbers::CheckParentheses(const QString& text) const
{
    if (!text.contains(u'(') && !text.contains(u')'))
        return true;
    if (!CountParentheses(text))
        return false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar prev = i > 0 ? text[i - 1] : QChar();
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        if (text[i] == u'(') {
            if (IsOperator(next) || prev == u')' || prev == u',' || IsDigit(prev))
                return false;
        } else if (text[i] == u')') {
            if (next == u'(' || next == u',' || IsDigit(next) || IsOperator(prev))
                return false;
        }
    }
    return true;
}

void TOperationsWithNumbers::ResetNumberKeys(TNumberKeySet& keys) const
{
    keys.reset();
    for (char16_t c : u"\b(),.0123456789=")
        if (c != 0)
            keys.set(c);
}

void TOperationsWithNumbers::FilterNumberKey(QChar& key, const QString& text, qsizetype caret,
                                             TNumberKeySet& keys) const
{
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    const QChar prev = caret > 0 ? text[caret - 1] : QChar();
    const auto inSet = [&keys](QChar c) { return c.unicode() < keys.size() && keys.test(c.unicode()); };
    const auto reject = [&key](bool beep) {
        key = QChar();
        if (beep)
            ModelMessages().Beep();
    };

    if (key == u'=') {
        if (text.contains(u'=') || caret != 0)
            return reject(false);
        keys.set(u'=');
    }
    if ((key == u',' || key == u'.') && !inSet(key)) {
        qsizetype lastOperator = -1;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (IsOperator(text[i]))
                lastOperator = i;
        if (!text.mid(lastOperator + 1).contains(u',')) {
            keys.set(u',');
            keys.set(u'.');
        }
    }
    if (key == u'.')
        key = u',';
    if (key == u'(' || key == u')') {
        QString next = text;
        next.insert(caret, key);
        if (!CountParentheses(next))
            return reject(true);
    }
    if (key == u'(' && (prev == u',' || prev == u'.' || IsDigit(prev)))
        return reject(true);
    if (key == u')' && (IsOperator(prev) || prev == u'='))
        return reject(true);
    if (IsOperator(key)) {
        if (caret == 0 || IsOperator(prev) || prev == u'(' || prev == u'=')
            return reject(true);
        // A new operand may have its own separator.
        keys.set(u',');
        keys.set(u'.');
        return;
    }
    if (!inSet(key))
        return reject(true);

    if (key == u'=')
        keys.reset(u'=');
    if (key == u',') {
        keys.reset(u',');
        keys.reset(u'.');
    }
}

bool TOperationsWithNumbers::DeleteOldestFiles(const QString& folder, const QString& spare) const
{
    // Only the copies this program writes, by name (AutoCopyNames): the
    // listing order of the file system is arbitrary here, and files the user
    // put beside the copies are none of our business.
    QStringList names;
    TFindData data;
    errno = 0;
    TFindHandle search = FileAPI().FindFirstFile(JoinPath(folder, QStringLiteral("*.*")), data);
    if (!search)
        return errno == FIND_NO_MATCH;
    bool more = true;
    while (more) {
        const bool plainFile = (data.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        if (plainFile)
            names.append(data.FileName);
        errno = 0;
        more = FileAPI().FindNextFile(search, data);
    }
    const bool complete = errno == 0;
    FileAPI().FindClose(search);
    if (!complete)
        return false;

    for (const QString& name : CopiesToPrune(names, spare))
        DeleteFileIfExists(JoinPath(folder, name));
    return true;
}

// ---------------------------------------------------------------------------

TOperationsWithNumbers& OperationsWithNumbers()
{
    KD_ASSERT(GOperationsWithNumbers != nullptr, "OperationsWithNumbers_Unit is not started");
    return *GOperationsWithNumbers;
}

bool DeleteFileIfExists(const QString& path)
{
    if (!IsExistingFile(path))
        return true;
    return FileAPI().DeleteFile(path);
}

void OperationsWithNumbers_Unit_Initialize()
{
    if (GUnitStarts++ > 0)
        return;
    GOperationsWithNumbers = new TOperationsWithNumbers;
}

void OperationsWithNumbers_Unit_Finalize()
{
    if (GUnitStarts == 0 || --GUnitStarts > 0)
        return;
    delete GOperationsWithNumbers;
    GOperationsWithNumbers = nullptr;
}
