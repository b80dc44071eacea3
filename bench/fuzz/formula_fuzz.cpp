// libFuzzer target of the formula evaluator and the amount text rules: any
// typed text must give a stored amount of at most 17 characters that reads
// back as a number, never "-0", never an infinity, and never crash or hang.
#include "AmountText.h"
#include "ModelMessages.h"
#include "OperationsWithNumbers_Unit.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class TSilentMessages final : public IModelMessages {
public:
    void ShowError(const QString&) override {}
    void ShowInfo(const QString&) override {}
    bool Confirm(const QString&, bool defaultYes) override { return defaultYes; }
    void Beep() override {}
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// -?digits(,d{1,2})? without leading zeros: the only shape a stored amount has.
bool IsStoredAmount(const QString& s)
{
    qsizetype i = s.startsWith(u'-') ? 1 : 0;
    const qsizetype start = i;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128)
        ++i;
    if (i == start || (s[start] == u'0' && i - start > 1))
        return false;
    if (i == s.size())
        return true;
    if (s[i] != u',')
        return false;
    const qsizetype decimals = s.size() - i - 1;
    if (decimals < 1 || decimals > 2 || s.back() == u'0')
        return false;
    for (++i; i < s.size(); ++i)
        if (!(s[i].unicode() >= u'0' && s[i].unicode() <= u'9'))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    OperationsWithNumbers_Unit_Initialize();
    static TSilentMessages silent;
    SetHost<IModelMessages>(&silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // First byte: how to read the rest (Latin-1 reaches the grammar fast,
    // UTF-16 every code unit) and how many decimals to ask for.
    const uint8_t mode = data[0];
    ++data;
    --size;
    QString text;
    if (mode & 1)
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2));
    else
        text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));

    const TOperationsWithNumbers& ops = OperationsWithNumbers();

    QString amount;
    const TAmountStatus status = ops.NormalizeAmount(text, amount);
    Check(amount.size() <= 17 && amount != u"-0");
    Check(status == TAmountStatus::Ok ? IsStoredAmount(amount) : amount == u"0");
    long double value;
    Check(ops.ParseNumber(amount, value) && std::isfinite(value));

    QString fixed;
    const int digits = (mode >> 1) % 20;
    if (ops.EvaluateExpression(text, digits, fixed)) {
        // A sign only in front of a value that did not round to zero.
        bool nonZero = false;
        for (QChar c : fixed)
            nonZero = nonZero || (c.unicode() >= u'1' && c.unicode() <= u'9');
        Check(!fixed.isEmpty() && (!fixed.startsWith(u'-') || nonZero));
        Check(ops.ParseNumber(fixed, value) && std::isfinite(value));
    } else {
        Check(fixed.isEmpty());
    }

    ops.CheckParentheses(text);
    ops.ParseInteger(text);
    double date;
    if (ops.ParseDate(text, date))
        Check(!DateText(date).isEmpty());
    if (ops.ParseNumber(text, value))
        Check(std::isfinite(value) && !FormatGeneral(value).isEmpty());

    // The key filter, fed the text key by key with the caret at the end.
    TNumberKeySet keys;
    ops.ResetNumberKeys(keys);
    QString box;
    for (QChar typed : text.left(256)) {
        QChar key = typed;
        ops.FilterNumberKey(key, box, box.size(), keys);
        if (key == u'\b')
            box.chop(1);
        else if (!key.isNull())
            box.append(key);
    }
    Check(ops.CountParentheses(box));
    Check(box.count(u'=') <= 1);
    return 0;
}
