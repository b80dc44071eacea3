/*
 * Tests the numeric operations of the global TOperationsWithNumbers instance: telling blank text
 * apart, parsing numbers, integers and dates, storing typed amounts, evaluating formulas, checking
 * parentheses, filtering keys in a numeric box, pruning dated copies in a folder, and its counted
 * start-up. Each fixture test reaches the instance through OperationsWithNumbers() and reads what
 * it told the user from a TRecordedMessages log. Formula, tie and rounding results are checked
 * against exact arithmetic in Python, run through RunPython with one input line per case. That
 * oracle must answer line for line, which the tests assert before comparing.
 */
#include "OperationsWithNumbers_Unit.h"
#include "AutoCopyNames.h"

#include "AmountText.h"
#include "ModelMessages.h"
#include "ModelTestUnits.h"
#include "ModelTexts.h"

#include "wpExceptions.h"

#include "../common/FaultyDisk.h"
#include "../common/TestUtils.h"

#include <QDate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using testutil::TFaultyDisk;

using testutil::RunPython;

namespace {

// Decodes the narrow literals as UTF-8, which the case tables rely on for their non-ASCII entries.
QString Q(const char* s)
{
    return QString::fromUtf8(s);
}

// The exact lines the message log must hold after a TooLarge or BadFormula amount: an "error: "
// prefix plus the model text.
const QString TooLarge = QStringLiteral("error: ") + QString::fromUtf16(ModelTexts::NumberTooLarge);
const QString BadFormula = QStringLiteral("error: ") + QString::fromUtf16(ModelTexts::BadFormula);

// FUnits is declared first, so it is constructed before Ops is bound, since members initialise in
// declaration order. Binding Ops calls OperationsWithNumbers(), which CountedStartUp shows throws
// an Exception once the unit is not initialised.
class OperationsWithNumbersTest : public ::testing::Test {
protected:
    TModelUnits FUnits;
    TOperationsWithNumbers& Ops = OperationsWithNumbers();
    // Take is called once per case below, so each case's expectation covers only the messages
    // logged since the previous Take.
    TRecordedMessages FMessages;
};

// Joins the inputs with newlines, plus a final one, so Python's loop sees every line complete.
// SkipEmptyParts drops the empty piece after the last newline; the scripts never print an empty
// line, so output line i still answers input line i.
QStringList PythonLines(const char* script, const QStringList& input)
{
    const QByteArray out = RunPython(script, (input.join(u'\n') + u'\n').toUtf8());
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST_F(OperationsWithNumbersTest, BlankTest)
{
    // Every character with code up to 32 counts as blank, NUL and 0x1f included, so text made only
    // of them is blank. The no-break space U+00A0 is above 32 and is not.
    EXPECT_FALSE(Ops.IsNotBlank(u""_qs));
    EXPECT_FALSE(Ops.IsNotBlank(u" "_qs));
    EXPECT_FALSE(Ops.IsNotBlank(QString(1, QChar(0))));
    EXPECT_FALSE(Ops.IsNotBlank(u"\t\r\n \x1f"_qs));
    EXPECT_TRUE(Ops.IsNotBlank(u" x "_qs));
    EXPECT_TRUE(Ops.IsNotBlank(u"\u00a0"_qs));  // only codes up to 32 are blank
}

TEST_F(OperationsWithNumbersTest, NumberChecks)
{
    // ok tells whether the text is a number; value is what ParseNumber must leave in its output,
    // and that is 0 on failure.
    struct Case {
        const char* text;
        bool ok;
        long double value;
    };
    // Comma and point are both decimal separators, and a separator may stand alone at either end
    // of the digits. Surrounding blanks such as tab and newline are skipped, and an exponent is
    // allowed. Grouping spaces, inf, nan, hex and non-ASCII digits are rejected. An exponent too
    // large fails, while one too small yields 0 and succeeds.
    const Case cases[] = {
        {"1,5", true, 1.5L},       {" 12 ", true, 12},      {"\t7\n", true, 7},
        {"-3.25", true, -3.25L},   {"+5", true, 5},         {"5.", true, 5},
        {",5", true, 0.5L},        {"1e5", true, 1e5L},     {"1,2,3", false, 0},
        {"1.2.3", false, 0},       {"", false, 0},          {"   ", false, 0},
        {"-", false, 0},           {",", false, 0},         {"1 000", false, 0},
        {"inf", false, 0},         {"nan", false, 0},       {"0x10", false, 0},
        {"1e99999", false, 0},     {"1e-99999", true, 0},   {"\u0663", false, 0},  // Arabic-Indic 3
    };
    for (const Case& c : cases) {
        // Starting from -1 proves that ParseNumber writes its output even when it fails, and
        // writes 0 then.
        long double v = -1;
        EXPECT_EQ(Ops.IsNumber(Q(c.text)), c.ok) << c.text;
        EXPECT_EQ(Ops.ParseNumber(Q(c.text), v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_FALSE(std::isnan(v)) << c.text;
    }
}

TEST_F(OperationsWithNumbersTest, IntegerAndDateChecks)
{
    struct IntCase {
        const char* text;
        int32_t value;
    };
    // ParseInteger returns 0 for every failure, so "0" and a rejected text give the same result.
    // Leading blanks are accepted and trailing ones are not. Both "$" and "0x" hex forms,
    // exponents and any value outside the int32 range give 0. INT32_MIN itself is accepted.
    const IntCase ints[] = {
        {"42", 42},   {" 42", 42},  {"42 ", 0},   {"-7", -7},          {"+7", 7},
        {"$1F", 0},   {"0x1F", 0},  {"1e3", 0},   {"2147483647", INT32_MAX}, {"2147483648", 0},
        {"-2147483648", INT32_MIN}, {"-2147483649", 0}, {"", 0}, {"   ", 0}, {"-", 0},
        {"99999999999999999999", 0}, {"\u0663", 0},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(Ops.ParseInteger(Q(c.text)), c.value) << c.text;

    double date = -1;
    // Dates are day.month.year; one-digit day and month are accepted.
    EXPECT_TRUE(Ops.ParseDate(u"31.12.2024"_qs, date));
    EXPECT_TRUE(Ops.ParseDate(u"1.2.2024"_qs, date));
    // DateText writes day and month with two digits, so 1.2.2024 comes back as 01.02.2024.
    EXPECT_EQ(DateText(date), "01.02.2024");
    // A day that does not exist in that year is rejected, not carried into the next month.
    EXPECT_FALSE(Ops.ParseDate(u"29.02.2023"_qs, date));
    EXPECT_FALSE(Ops.ParseDate(u"  "_qs, date));
    // A failed parse leaves 0.0 in the output, not the value of the previous successful call.
    EXPECT_EQ(date, 0.0);
    EXPECT_FALSE(Ops.ParseDate(u"2024-12-31"_qs, date));
}

// Every rule of the stored amount text, with the messages the user sees.
TEST_F(OperationsWithNumbersTest, NormalizeAmountRulesAndMessages)
{
    struct Case {
        QString text;
        const char* result;
        TAmountStatus status;
    };
    // The evaluator is lenient: a leading "=" is optional, a trailing operator or any trailing
    // text is ignored, and an unclosed parenthesis is closed at the end. Only digits and points
    // form a number, so "1e5" gives 1. Results are rounded half up on the decimal text to two
    // places, trailing zeros are dropped, and "-0" becomes "0". More than 17 characters is
    // TooLarge, for example 18 digits. A non-finite value, from a zero divisor or a product too
    // big to hold, is BadFormula. So are 300 nested levels, while 100 are Ok.
    const Case cases[] = {
        {"=2*3,5", "7", TAmountStatus::Ok},
        {"10/4", "2,5", TAmountStatus::Ok},
        {"12.", "12", TAmountStatus::Ok},
        {"7+", "7", TAmountStatus::Ok},
        {"5*", "5", TAmountStatus::Ok},
        {"0,50", "0,5", TAmountStatus::Ok},
        {"007,00", "7", TAmountStatus::Ok},
        {"0,001", "0", TAmountStatus::Ok},
        {"", "0", TAmountStatus::Ok},
        {" ", "0", TAmountStatus::Ok},
        {"=", "0", TAmountStatus::Ok},
        {"(", "0", TAmountStatus::Ok},
        {"((", "0", TAmountStatus::Ok},
        {"2*(3+4)", "14", TAmountStatus::Ok},
        {"-(2)", "-2", TAmountStatus::Ok},
        {"8/2/2", "2", TAmountStatus::Ok},
        {"2+3*4", "14", TAmountStatus::Ok},
        {"3--2", "5", TAmountStatus::Ok},
        {"5abc", "5", TAmountStatus::Ok},      // text after the expression is ignored
        {"1.2.3", "1,2", TAmountStatus::Ok},
        {"(2+3", "5", TAmountStatus::Ok},      // the closing parenthesis is not checked
        {"(2+3)4", "5", TAmountStatus::Ok},
        {" 3 + 4 ", "7", TAmountStatus::Ok},
        {"1 2", "1", TAmountStatus::Ok},
        {"1e5", "1", TAmountStatus::Ok},        // the evaluator reads digits and points only
        {"abc", "0", TAmountStatus::Ok},
        {"*5", "0", TAmountStatus::Ok},
        {"==5", "0", TAmountStatus::Ok},
        {"2,675", "2,68", TAmountStatus::Ok},   // the decimal text decides the tie
        {"1,005", "1,01", TAmountStatus::Ok},
        {"-2,675", "-2,68", TAmountStatus::Ok},
        {"0,1+0,2", "0,3", TAmountStatus::Ok},
        {"-0,001", "0", TAmountStatus::Ok},     // never "-0"
        {"-0", "0", TAmountStatus::Ok},
        {"0*-1", "0", TAmountStatus::Ok},
        {"-0,004+0", "0", TAmountStatus::Ok},
        {"12345678901234567", "12345678901234567", TAmountStatus::Ok},
        {"99999999999999,99", "99999999999999,99", TAmountStatus::Ok},
        {"123456789012345678", "0", TAmountStatus::TooLarge},
        {"12345678901234567890", "0", TAmountStatus::TooLarge},
        {"99999999999999999*10", "0", TAmountStatus::TooLarge},
        {"9999999999999999*10", "99999999999999990", TAmountStatus::Ok},
        {QString(4900, u'9'), "0", TAmountStatus::TooLarge},
        {"5/0", "0", TAmountStatus::BadFormula},
        {"0/0", "0", TAmountStatus::BadFormula},
        {"1/(1/0)", "0", TAmountStatus::BadFormula},  // no infinity hides behind a finite result
        {"5/(2-2)", "0", TAmountStatus::BadFormula},
        {"=7/0+", "0", TAmountStatus::BadFormula},
        {QString(5000, u'9'), "0", TAmountStatus::BadFormula},
        {QString(3000, u'9') + "*" + QString(3000, u'9'), "0", TAmountStatus::BadFormula},
        {QString(300, u'(') + "1", "0", TAmountStatus::BadFormula},  // nesting the stack cannot take
        {QString(300, u'-') + "1", "0", TAmountStatus::BadFormula},
        {QString(100, u'(') + "1", "1", TAmountStatus::Ok},
    };
    for (const Case& c : cases) {
        QString result = "untouched";
        // "untouched" proves the result is written on every path: "0" for both error statuses.
        EXPECT_EQ(Ops.NormalizeAmount(c.text, result), c.status) << c.text.left(40).toStdString();
        EXPECT_EQ(result, Q(c.result)) << c.text.left(40).toStdString();
        // An Ok amount logs nothing; each error status logs exactly one message.
        const QStringList expected = c.status == TAmountStatus::TooLarge     ? QStringList{TooLarge}
                                     : c.status == TAmountStatus::BadFormula ? QStringList{BadFormula}
                                                                             : QStringList{};
        EXPECT_EQ(FMessages.Take(), expected) << c.text.left(40).toStdString();
    }
}

// Well-formed formulas against exact rational arithmetic in Python, rounded
// half up to two decimals like the typed amount.
TEST_F(OperationsWithNumbersTest, FormulasMatchExactArithmetic)
{
    // A fixed seed makes the same formulas every run, so a failing case can be repeated.
    std::mt19937 rng(11);
    // Numbers from 0 to 999, half of them with a two-digit fraction after a comma, such as
    // "37,05".
    const auto number = [&rng]() {
        QString n = QString::number(rng() % 1000);
        if (rng() % 2) {
            n += u',';
            n += QString::number(rng() % 100).rightJustified(2, u'0');
        }
        return n;
    };
    // A std::function is needed because the lambda calls itself through the captured reference.
    // Each level adds 1 to 3 operator-operand pairs; one operand in three is a parenthesised
    // subexpression while depth is left, and one expression in five is negated.
    std::function<QString(int)> expression = [&](int depth) -> QString {
        QString e = number();
        const int terms = 1 + int(rng() % 3);
        for (int i = 0; i < terms; ++i) {
            e += QChar(u"+-*/"[rng() % 4]);
            if (depth > 0 && rng() % 3 == 0)
                e += u'(' + expression(depth - 1) + u')';
            else
                e += number();
        }
        if (rng() % 5 == 0)
            e = u'-' + e;
        return e;
    };
    // Hand-picked cases run first, covering precedence, left-to-right division and thirds that
    // must round.
    QStringList formulas = {"2*(3+4)", "-(2)", "8/2/2", "2+3*4", "1/3", "2/3", "10/8", "1/8*3",
                            "0,1*0,25", "100/7*7", "1,5*1,5*1,5", "-1/8"};
    for (int i = 0; i < 300; ++i)
        formulas << expression(2);
    // The oracle puts every number into Fraction, so Python evaluates with exact rationals and its
    // own precedence. A zero divisor prints "div0". Otherwise the value is rounded half up to 0.01
    // with zeros stripped, "-0" becomes "0", and a result longer than 17 characters prints "long".
    const QStringList expected = PythonLines(R"(
import sys, re
from fractions import Fraction
from decimal import Decimal, ROUND_HALF_UP
for line in sys.stdin:
    f = line.strip().replace(',', '.')
    try:
        v = eval(re.sub(r'[0-9.]+', lambda m: 'Fraction("%s")' % m.group(0), f))
    except ZeroDivisionError:
        print('div0'); continue
    q = (Decimal(v.numerator) / Decimal(v.denominator)).quantize(Decimal('0.01'), rounding=ROUND_HALF_UP) \
        if v.denominator != 1 else Decimal(v.numerator)
    q = q.quantize(Decimal('0.01'), rounding=ROUND_HALF_UP)
    s = format(q, 'f').rstrip('0').rstrip('.')
    if s in ('-0', ''):
        s = '0'
    s = s.replace('.', ',')
    print(s if len(s) <= 17 else 'long')
)", formulas);
    // The size check must stop the test, because the loop indexes expected by the formula's
    // position.
    ASSERT_EQ(expected.size(), formulas.size());
    for (qsizetype i = 0; i < formulas.size(); ++i) {
        QString result;
        const TAmountStatus status = Ops.NormalizeAmount(formulas[i], result);
        // For error lines only the status is compared; for values only the stored text is.
        if (expected[i] == u"div0")
            EXPECT_EQ(status, TAmountStatus::BadFormula) << formulas[i].toStdString();
        else if (expected[i] == u"long")
            EXPECT_EQ(status, TAmountStatus::TooLarge) << formulas[i].toStdString();
        else
            EXPECT_EQ(result, expected[i]) << formulas[i].toStdString();
    }
}

// Typed amounts ending in a decimal tie: the typed text decides, half away
// from zero, as Python's decimal with ROUND_HALF_UP.
TEST_F(OperationsWithNumbersTest, TiesMatchPythonDecimal)
{
    // Every text below ends in a 5 in the third decimal place, an exact tie in decimal that the
    // binary value of the same number may fall on either side of.
    std::mt19937 rng(5);
    QStringList texts = {"2,675", "1,005", "0,125", "0,135", "1,115", "1,125", "0,005", "0,015",
                         "1234567,895", "-2,675", "-0,005", "999,995", "4,355", "8,345", "10,075"};
    // From 1 to 13 integer digits, the first never zero, plus three decimals. That is at most 16
    // digits, within the 17-character limit even with a minus sign, so each text must come back
    // Ok.
    for (int i = 0; i < 300; ++i) {
        const int intDigits = 1 + int(rng() % 13);
        QString t;
        for (int k = 0; k < intDigits; ++k)
            t += QChar(char16_t(u'0' + (k == 0 ? 1 + rng() % 9 : rng() % 10)));
        t += u',';
        t += QString::number(rng() % 100).rightJustified(2, u'0');
        t += u'5';
        if (rng() % 4 == 0)
            t.prepend(u'-');
        texts << t;
    }
    // Decimal built from the text is exact, so this oracle rounds the typed tie itself, half away
    // from zero.
    const QStringList expected = PythonLines(R"(
import sys
from decimal import Decimal, ROUND_HALF_UP
for line in sys.stdin:
    q = Decimal(line.strip().replace(',', '.')).quantize(Decimal('0.01'), rounding=ROUND_HALF_UP)
    s = format(q, 'f').rstrip('0').rstrip('.')
    print('0' if s in ('-0', '') else s.replace('.', ','))
)", texts);
    ASSERT_EQ(expected.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QString result;
        EXPECT_EQ(Ops.NormalizeAmount(texts[i], result), TAmountStatus::Ok);
        EXPECT_EQ(result, expected[i]) << texts[i].toStdString();
    }
}

// Totals are rounded half to even on the binary value: the oracle is
// ROUND_HALF_EVEN on the exact value of the same double.
TEST_F(OperationsWithNumbersTest, RoundToDigitsHalvesToEven)
{
    // 0.125 is exact in binary, so it is a true tie and goes to the even 0.12. Likewise 2.5
    // becomes 2, 3.5 becomes 4 and -2.5 becomes -2. Infinity and NaN come back unchanged.
    EXPECT_EQ(FormatFixed(Ops.RoundToDigits(2, 0.125L), 2), "0.12");
    EXPECT_EQ(FormatFixed(Ops.RoundToDigits(2, 0.135L), 2), "0.14");
    EXPECT_EQ(Ops.RoundToDigits(0, 2.5L), 2);
    EXPECT_EQ(Ops.RoundToDigits(0, 3.5L), 4);
    EXPECT_EQ(Ops.RoundToDigits(0, -2.5L), -2);
    EXPECT_TRUE(std::isinf(Ops.RoundToDigits(2, INFINITY)));
    EXPECT_TRUE(std::isnan(Ops.RoundToDigits(2, NAN)));

    // Random values with three decimals between -1000 and 1000, many of them ties in decimal but
    // not in binary.
    std::mt19937 rng(9);
    std::vector<double> values = {0.125, 0.135, 2.675, 1.005, -0.125, 0.5, 1234.565, -7.005};
    for (int i = 0; i < 300; ++i)
        values.push_back(double(int(rng() % 2000000) - 1000000) / 1000.0);
    QStringList input;
    // Each input line is a label, which Python discards, then the double's integer mantissa and
    // binary exponent.
    for (double v : values)
        input << FormatGeneral(v).replace(u',', u'.') + u' ' + QString::fromStdString([&] {
                     // the exact double as m * 2^e, so Python sees the same value
                     int e;
                     // frexp gives v = f * 2^e with f in [0.5, 1). A double has 53 mantissa bits,
                     // so f * 2^53 is an integer and v = m * 2^(e-53) exactly. For 0.5: f = 0.5, e
                     // = 0, m = 2^52, exponent -53.
                     const double f = std::frexp(v, &e);
                     return std::to_string(int64_t(std::ldexp(f, 53))) + " " + std::to_string(e - 53);
                 }());
    // With 200 digits of precision the product m * 2^e is exact, so ROUND_HALF_EVEN sees the same
    // value as the double.
    const QStringList expected = PythonLines(R"(
import sys
from decimal import Decimal, ROUND_HALF_EVEN, getcontext
getcontext().prec = 200
for line in sys.stdin:
    _, m, e = line.split()
    x = Decimal(int(m)) * Decimal(2) ** int(e)
    print(format(x.quantize(Decimal('0.01'), rounding=ROUND_HALF_EVEN), 'f'))
)", input);
    ASSERT_EQ(expected.size(), qsizetype(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        QString got = FormatFixed(Ops.RoundToDigits(2, values[i]), 2);
        QString want = expected[qsizetype(i)];
        // Decimal keeps the sign of a negative value that rounds to zero, and the test expects
        // "0.00" there.
        if (want == u"-0.00")
            want = "0.00";
        EXPECT_EQ(got, want) << values[i];
    }
}

// What the lenient evaluator reads only in part is no whole formula; what
// it reads whole, NormalizeAmount stores as the formula's value.
TEST_F(OperationsWithNumbersTest, WholeFormulas)
{
    // A text is whole when the evaluator reads all of it. Blanks may lead or trail, but a leading
    // tab, a tab inside, or a blank before "=" makes it not whole. ",5", which ParseNumber
    // accepts, and "()" are not whole, while "(" and the empty text are.
    const struct {
        QString text;
        bool whole;
    } cases[] = {
        {"=2*3,5", true}, {"10/4", true},    {"12.", true},     {"7+", true},     {"5*", true},      {"0,50", true},
        {"", true},       {" ", true},       {"=", true},       {"(", true},      {"2*(3+4)", true}, {"-(2)", true},
        {"3--2", true},   {" 3 + 4 ", true}, {"-5", true},      {"640\n", true},  {"8/2/2", true},   {"0,1+0,2", true},
        {"abc", false},   {"7abc", false},   {"5abc", false},   {"1e999", false}, {"1e5", false},    {"1.2.3", false},
        {"1,2,3", false}, {"(2+3", false},   {"(2+3)4", false}, {"1 2", false},   {"*5", false},     {"==5", false},
        {"()", false},    {"((", false},     {"12,5кг", false}, {",5", false},    {"1\t2", false},   {"\t5", false},
        {" =5", false},   {"5)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ops.IsWholeFormula(c.text), c.whole) << c.text.toStdString();
    // Checking wholeness logs no message, even for texts that NormalizeAmount would reject.
    EXPECT_TRUE(FMessages.Lines().isEmpty());

    // Blanks after a whole formula change nothing it stores.
    for (const char* text : {"640\n", " 3 + 4 ", "=2*3,5 "}) {
        // Each text is stored once as typed and once trimmed; the stored amounts must match.
        QString withBlanks, without;
        EXPECT_EQ(Ops.NormalizeAmount(Q(text), withBlanks), TAmountStatus::Ok);
        EXPECT_EQ(Ops.NormalizeAmount(Q(text).trimmed(), without), TAmountStatus::Ok);
        EXPECT_EQ(withBlanks, without) << text;
    }
}

TEST_F(OperationsWithNumbersTest, EvaluateExpressionDigits)
{
    QString result = "untouched";
    // The digits argument sets the decimal places: 4 gives "0,3333" for a third, and 0 drops the
    // comma.
    EXPECT_TRUE(Ops.EvaluateExpression(u"1/3"_qs, 4, result));
    EXPECT_EQ(result, "0,3333");
    EXPECT_TRUE(Ops.EvaluateExpression(u"2,5*2"_qs, 0, result));
    EXPECT_EQ(result, "5");
    EXPECT_FALSE(Ops.EvaluateExpression(u"1/0"_qs, 2, result));
    // On failure EvaluateExpression returns false and leaves an empty result, where
    // NormalizeAmount stores "0".
    EXPECT_EQ(result, "");
    EXPECT_TRUE(FMessages.Lines().isEmpty());  // only NormalizeAmount talks to the user
}

TEST_F(OperationsWithNumbersTest, Parentheses)
{
    struct Case {
        const char* text;
        bool count;
        bool check;
    };
    // CountParentheses fails only when a ")" has no open "(" before it, so "((2)" passes it.
    // CheckParentheses also rejects an operator right after "(" or right before ")", and a digit,
    // comma or "(" right after ")". It rejects a digit or comma right before "(" too. A minus
    // outside "(" is accepted.
    const Case cases[] = {
        {"(2+3)*4", true, true}, {"(2+3)4", true, false},  {"2(3)", true, false},
        {"2+3", true, true},     {"", true, true},         {")(", false, false},
        {"(2))", false, false},  {"((2)", true, true},     {"(+2)", true, false},
        {"(2+)", true, false},   {"(2),5", true, false},   {"2,(3)", true, false},
        {"(2)(3)", true, false}, {"(-2)", true, false},    {"-(2)", true, true},
        {"((1+2)*(3-4))/5", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ops.CountParentheses(Q(c.text)), c.count) << c.text;
        EXPECT_EQ(Ops.CheckParentheses(Q(c.text)), c.check) << c.text;
    }
}

// Keys typed one after another into a freshly opened numeric box, caret at
// the end; "\b" is backspace.
TEST_F(OperationsWithNumbersTest, NumberKeyFilterSequences)
{
    // keys is the typed sequence, text the box's content afterwards, and beeps the number of
    // "beep" messages logged meanwhile.
    struct Case {
        const char* keys;
        const char* text;
        int beeps;
    };
    // One comma per operand; a point is typed as a comma. The first key may not be a minus or ")".
    // "=" is accepted only first, and a repeated one is dropped without a beep. Deleting a comma
    // lets one be typed again.
    const Case cases[] = {
        {"1,5.", "1,5", 1},           // one separator per operand
        {"1,5+.", "1,5+,", 0},        // a new operand, a point typed as a comma
        {"-5", "5", 1},               // no minus first
        {"=)", "=", 1},
        {"==", "=", 0},               // a second "=" is dropped silently
        {"1=", "1", 0},               // "=" only at the very start
        {"=2*3,5", "=2*3,5", 0},
        {"(2+3)*4", "(2+3)*4", 0},
        {"2(", "2", 1},
        {"(2+)", "(2+", 1},
        {"1,2,3", "1,23", 1},
        {"1..5", "1,5", 1},
        {"a1", "1", 1},
        {"))", "", 2},
        {"1++", "1+", 1},
        {"(-", "(", 1},
        {"1,5\b,", "1,", 1},          // the operand still has its comma
        {"1,5\b\b,", "1,", 0},        // a deleted comma may be typed again
    };
    for (const Case& c : cases) {
        TNumberKeySet keys;
        // The key set carries state between keys, so each sequence starts from a reset one.
        Ops.ResetNumberKeys(keys);
        QString text;
        for (QChar typed : Q(c.keys)) {
            QChar key = typed;
            // FilterNumberKey may change the key, as a point into a comma, or null it to drop the
            // key; the loop applies whatever it leaves.
            Ops.FilterNumberKey(key, text, text.size(), keys);
            if (key == u'\b')
                text.chop(1);
            else if (!key.isNull())
                text.append(key);
        }
        EXPECT_EQ(text, Q(c.text)) << c.keys;
        EXPECT_EQ(FMessages.Take().count(u"beep"_qs), c.beeps) << c.keys;
    }

    // "=" needs the caret at the start.
    TNumberKeySet keys;
    // A lone "=" key against the text "5" shows that the caret position, not the text, decides.
    Ops.ResetNumberKeys(keys);
    QChar key = u'=';
    Ops.FilterNumberKey(key, u"5"_qs, 1, keys);
    EXPECT_TRUE(key.isNull());
    key = u'=';
    Ops.FilterNumberKey(key, u"5"_qs, 0, keys);
    EXPECT_EQ(key, u'=');
}

TEST_F(OperationsWithNumbersTest, DeleteOldestFilesKeepsNewestCopies)
{
    // The copies' folder lies inside the test's own, with a file beside it
    // that the rotation must not reach.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Copies go in a sub-folder so a file beside the folder can show the deletion stays inside it.
    const QString folder = dir.path() + QStringLiteral("/copies");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString outside = dir.path() + QStringLiteral("/outside");
    std::vector<QString> copies;
    // 35 serial days, 17 apart so no two fall on the same date, written by DateText as
    // day.month.year.
    for (int i = 0; i < 35; ++i)
        copies.push_back(DateText(45000 + i * 17).split(u'.').mid(0, 3).join(u'-'));  // dd-MM-yyyy
    // yyyy-MM-dd names, written in a shuffled order.
    for (QString& c : copies) {
        const QStringList p = c.split(u'-');
        // Year first makes the order of the names the order of the dates.
        c = p[2] + u'-' + p[1] + u'-' + p[0] + QStringLiteral(".zip");
    }
    std::vector<QString> shuffled = copies;
    // Writing in shuffled order keeps the result from depending on creation order.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(1));
    for (const QString& c : shuffled)
        testutil::WriteText(folder + u'/' + c, "zip");
    // Decoys that must survive: a text file, an upper-case ".ZIP", a folder named like a copy, a
    // copy in a sub-folder, and a link named like a copy.
    testutil::WriteText(folder + QStringLiteral("/notes.txt"), "mine");
    testutil::WriteText(folder + QStringLiteral("/2000-01-01.ZIP"), "not ours");
    ASSERT_TRUE(QDir(folder).mkpath("2001-01-01.zip"));
    ASSERT_TRUE(QDir(folder).mkpath("old"));
    testutil::WriteText(folder + QStringLiteral("/old/2002-01-01.zip"), "in a sub-folder");
    testutil::WriteText(outside, "x");
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/notes.txt"), folder + QStringLiteral("/2003-01-01.zip")));

    EXPECT_TRUE(Ops.DeleteOldestFiles(folder));

    // After sorting, copies[0] to copies[4] are the oldest five, the ones deleted so that 30
    // remain.
    std::sort(copies.begin(), copies.end());
    QStringList expected(copies.begin() + 5, copies.end());
    expected << "2000-01-01.ZIP" << "2001-01-01.zip" << "2003-01-01.zip" << "notes.txt" << "old";
    expected.sort();
    EXPECT_EQ(testutil::Entries(folder), expected);
    EXPECT_TRUE(testutil::Exists(folder + QStringLiteral("/old/2002-01-01.zip")));
    EXPECT_TRUE(testutil::Exists(outside));

    // A spare copy neither counts nor goes: 30 others stay beside it.
    const QString spare = QStringLiteral("2099-01-01.zip");
    // With the spare not counted, 30 dated copies plus "1999-01-01.zip" make 31, so only that
    // oldest one goes.
    testutil::WriteText(folder + u'/' + spare, "today");
    testutil::WriteText(folder + QStringLiteral("/1999-01-01.zip"), "oldest");
    EXPECT_TRUE(Ops.DeleteOldestFiles(folder, spare));
    expected << spare;
    expected.sort();
    EXPECT_EQ(testutil::Entries(folder), expected);
    // Without it, it is the newest of the 30.
    EXPECT_TRUE(Ops.DeleteOldestFiles(folder));
    // copies[5] is now the oldest left, since copies[0] to copies[4] were deleted first.
    expected.removeOne(copies[5]);
    EXPECT_EQ(testutil::Entries(folder), expected);

    // A folder that cannot be listed deletes nothing and says so.
    EXPECT_FALSE(Ops.DeleteOldestFiles(folder + QStringLiteral("/missing")));
}

// One rule for the names of a day's copies: the restore dialog proposes the
// first of them in this order, and the close's clean-up prunes by it.
TEST(AutoCopyNames, TheWholeCopyOfTheNewestDayComesFirstAndCopiesBesideGoWithTheirDay)
{
    // The first copy of a day has a plain name; from the second on a suffix is added, numbered
    // from 2.
    EXPECT_EQ(CopyNameOfDay(QStringLiteral("2026-12-13"), 0), QStringLiteral("2026-12-13.zip"));
    EXPECT_EQ(CopyNameOfDay(QStringLiteral("2026-12-13"), 1), QStringLiteral("2026-12-13 неполная.zip"));
    EXPECT_EQ(CopyNameOfDay(QStringLiteral("2026-12-13"), 2), QStringLiteral("2026-12-13 неполная (2).zip"));
    struct {
        const char16_t* Name;
        const char16_t* Day;
        bool Beside;
    } names[] = {{u"2026-12-13.zip", u"2026-12-13", false},
                 {u"2026-12-13 неполная.zip", u"2026-12-13", true},
                 {u"2026-12-13 неполная (12).zip", u"2026-12-13", true},
                 {u"2026-12-13 notes.zip", u"", false},
                 {u"2026-12-13 неполная (x).zip", u"", false},
                 {u"2026-12-13.ZIP", u"", false},
                 {u"2026-1२-13.zip", u"", false}};
    for (const auto& n : names) {
        // beside starts as the opposite of the expected value, so each check proves CopyDay wrote
        // it. Names off the pattern give an empty day and beside false: a wrong suffix, a
        // non-number in the brackets, an upper-case extension or a non-ASCII digit.
        bool beside = !n.Beside;
        EXPECT_EQ(CopyDay(QString::fromUtf16(n.Name), &beside), QString::fromUtf16(n.Day))
            << QString::fromUtf16(n.Name).toStdString();
        EXPECT_EQ(beside, n.Beside) << QString::fromUtf16(n.Name).toStdString();
    }

    // A plain sort puts "2026-12-13 неполная.zip" before "2026-12-13.zip".
    const QStringList folder{QStringLiteral("2026-12-12.zip"),
                             QStringLiteral("2026-12-13 неполная (2).zip"),
                             QStringLiteral("2026-12-13 неполная (10).zip"),
                             QStringLiteral("2026-12-13 неполная (9).zip"),
                             QStringLiteral("2026-12-13 неполная.zip"),
                             QStringLiteral("2026-12-13.zip"),
                             QStringLiteral("notes.txt")};
    // SortedCopies drops names that are not copies and puts the newest day first. Within a day the
    // plain copy comes first, then the numbered ones by value, so 9 comes before 10.
    EXPECT_EQ(SortedCopies(folder),
              (QStringList{QStringLiteral("2026-12-13.zip"), QStringLiteral("2026-12-13 неполная.zip"),
                           QStringLiteral("2026-12-13 неполная (2).zip"), QStringLiteral("2026-12-13 неполная (9).zip"),
                           QStringLiteral("2026-12-13 неполная (10).zip"), QStringLiteral("2026-12-12.zip")}));

    // 32 days, each with a copy beside: the two oldest days go whole.
    QStringList many;
    // Days 2020-01-01 to 2020-02-01, each with a plain copy and one beside, then an older day with
    // only a copy beside and a name off the pattern.
    for (int d = 1; d <= 32; ++d) {
        const QString day = QDate(2020, 1, 1).addDays(d - 1).toString(QStringLiteral("yyyy-MM-dd"));
        many << CopyNameOfDay(day, 0) << CopyNameOfDay(day, 1);
    }
    many << QStringLiteral("2019-01-01 неполная.zip") << QStringLiteral("notes.zip");
    // The pruned names are the plain copies first, then the copies beside, each group newest day
    // first; notes.zip is never listed.
    EXPECT_EQ(CopiesToPrune(many),
              (QStringList{QStringLiteral("2020-01-02.zip"), QStringLiteral("2020-01-01.zip"),
                           QStringLiteral("2020-01-02 неполная.zip"), QStringLiteral("2020-01-01 неполная.zip"),
                           QStringLiteral("2019-01-01 неполная.zip")}));
    // Today's first copy is spared and not counted: one day fewer goes.
    const QStringList spared = CopiesToPrune(many, QStringLiteral("2020-02-01.zip"));
    EXPECT_EQ(spared, (QStringList{QStringLiteral("2020-01-01.zip"), QStringLiteral("2020-01-01 неполная.zip"),
                                   QStringLiteral("2019-01-01 неполная.zip")}));
    // Fewer than 30 days: nothing goes, not even an old copy beside.
    EXPECT_TRUE(CopiesToPrune(many.mid(0, 10) << QStringLiteral("2019-01-01 неполная.zip")).isEmpty());
}

TEST_F(OperationsWithNumbersTest, ListingFailures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkpath("sub"));
    testutil::WriteText(root + QStringLiteral("/sub/file"), "1");
    // 31 dated copies, one more than are kept, beside a sub-folder with a file in it.
    for (int day = 1; day <= 31; ++day)
        testutil::WriteText(root + QStringLiteral("/2024-01-%1.zip").arg(day, 2, 10, QChar(u'0')), "zip");
    const QStringList before = testutil::Entries(root);

    RefPtr<TFaultyDisk> api = MakeRef<TFaultyDisk>();
    // The guard routes the unit's folder listing through api, as the ListBreakAfter steps below
    // show.
    testutil::TApiGuard guard(api);

    // A listing that breaks off deletes nothing: it might have missed the newest copies.
    api->ListBreakAfter = 10;
    EXPECT_FALSE(Ops.DeleteOldestFiles(root));
    EXPECT_EQ(testutil::Entries(root), before);
    // With the listing whole again, only the oldest of the 31 copies goes.
    api->ListBreakAfter = -1;
    EXPECT_TRUE(Ops.DeleteOldestFiles(root));
    EXPECT_FALSE(testutil::Exists(root + QStringLiteral("/2024-01-01.zip")));
    EXPECT_TRUE(testutil::Exists(root + QStringLiteral("/2024-01-02.zip")));
}

TEST(OperationsWithNumbersUnit, CountedStartUp)
{
    // Start-up is counted: a second Initialize keeps the same instance, and only the Finalize that
    // matches the first Initialize frees it. After that the accessor throws Exception.
    OperationsWithNumbers_Unit_Initialize();
    TOperationsWithNumbers* first = &OperationsWithNumbers();
    OperationsWithNumbers_Unit_Initialize();
    EXPECT_EQ(&OperationsWithNumbers(), first);  // one global instance
    OperationsWithNumbers_Unit_Finalize();
    EXPECT_EQ(&OperationsWithNumbers(), first);  // freed on the last finalisation only
    OperationsWithNumbers_Unit_Finalize();
    EXPECT_THROW(OperationsWithNumbers(), Exception);
}
