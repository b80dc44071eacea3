/*
 * Checks the amount and date text routines against fixed cases and against Python scripts, which
 * receive one input line per case on standard input. Each oracle test builds its inputs in C++,
 * from seeded generators so every run sends the same cases. It then compares the C++ result for
 * input line i with output line i, so both sides must keep the same order and count. Comma texts
 * are turned into dotted ones before ValExtended reads them.
 */
#include "AmountText.h"

#include "../common/TestUtils.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

using testutil::RunPython;

namespace {

QString Q(const char* s)
{
    return QString::fromUtf8(s);
}

QString Lines(const QStringList& lines)
{
    // The last line also ends in a newline, so a script's loop over stdin sees every case.
    return lines.join(u'\n') + u'\n';
}

QStringList PythonLines(const char* script, const QStringList& input)
{
    const QByteArray out = RunPython(script, Lines(input).toUtf8());
    // SkipEmptyParts drops the empty piece after the final newline, leaving one entry per printed
    // line; each caller asserts that count against its input.
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(ValExtended, GrammarAndErrorPositions)
{
    // code is 0 on success, otherwise the 1-based position of the first character that does not
    // fit, or one past the end when the text stops early: "12a" gives 3 for the a, "1e+" gives 4.
    struct Case {
        const char* text;
        int code;
        long double value;
    };
    const Case cases[] = {
        {"12.5", 0, 12.5L},
        {"-12.5", 0, -12.5L},
        {"+3", 0, 3},
        {"5.", 0, 5},
        {".5", 0, 0.5L},
        {"1e5", 0, 100000},
        {"1E+2", 0, 100},
        {"25e-1", 0, 2.5L},
        {"007", 0, 7},
        {"1.2.3", 4, 0},   // the evaluator then reads "1.2"
        {"1..", 3, 0},
        {"12a", 3, 0},
        {"1e", 3, 0},      // ends too early
        {"1e+", 4, 0},
        {"", 1, 0},
        {"-", 2, 0},
        {".", 2, 0},
        {" 1", 1, 0},      // blanks are the caller's business
        {"1 ", 2, 0},
        {"inf", 1, 0},
        {"nan", 1, 0},
        {"0x10", 2, 0},
        {"1e5000", ValOutOfRange, 0},
        {"1e-5000", 0, 0},  // too small to hold: 0
    };
    for (const Case& c : cases) {
        // Starts at -1 so a call that leaves v untouched fails; every rejected text, out of range
        // included, must set it to 0.
        long double v = -1;
        EXPECT_EQ(ValExtended(Q(c.text), v), c.code) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // A long mantissa still converts to the nearest value.
    long double v;
    ASSERT_EQ(ValExtended(u"0.1000000000000000000000000000000001", v), 0);
    EXPECT_EQ(v, 0.1L);
    // Five thousand nines lie far past the long double range.
    ASSERT_EQ(ValExtended(QString(5000, u'9'), v), ValOutOfRange);
    // A 4001-digit integer, 1e4000, still fits and must equal the literal.
    ASSERT_EQ(ValExtended(QStringLiteral("1") + QString(4000, u'0'), v), 0);
    EXPECT_EQ(v, 1e4000L);
}

// The exact decimal expansion of extended values against Python's decimal
// module working on the same mantissa and exponent with enough precision.
TEST(DecimalDigits, MatchPythonExactExpansion)
{
    std::mt19937_64 rng(20240601);
    std::vector<long double> values = {2.675L, 0.1L, 1.005L, 1e-4950L, LDBL_MAX, LDBL_TRUE_MIN, LDBL_MIN,
                                       9.99999999999999999999e18L, 123456789012345678901234567890.0L,
                                       0.5L, 1.0L, 1024.0L, 1e-300L, 7e4000L};
    std::uniform_int_distribution<int> exponents(-16440, 16380);
    for (int i = 0; i < 300; ++i) {
        // Setting the top bit gives m exactly 64 significant bits.
        const uint64_t m = rng() | (uint64_t(1) << 63);
        const int e = i < 100 ? int(rng() % 200) - 130 : exponents(rng);  // many near everyday sizes
        const long double v = std::ldexp(static_cast<long double>(m), e);
        // Exponents near the top overflow to infinity; those and zeros have no expansion to
        // compare and are skipped.
        if (std::isfinite(v) && v != 0)
            values.push_back(i % 2 ? -v : v);
    }
    QStringList input;
    for (long double v : values) {
        int e2;
        // frexp puts f in [0.5, 1), so m = f·2^64 lies in [2^63, 2^64) and the line sends v as
        // m·2^(e2−64): 1.0 gives f 0.5 and e2 1, hence "0 9223372036854775808 -63".
        const long double f = std::frexp(std::fabs(v), &e2);
        const uint64_t m = static_cast<uint64_t>(std::ldexp(f, 64));
        input << QStringLiteral("%1 %2 %3").arg(v < 0 ? 1 : 0).arg(m).arg(e2 - 64);
    }
    // The script rounds the exact value half to even to 18 significant digits, pads them to 18
    // with zeros and prints the exponent with the point before the first digit: 1024 gives
    // 102400000000000000 and 4, for 0.1024·10^4.
    const QStringList expected = PythonLines(R"(
import sys
from decimal import Decimal, Context, ROUND_HALF_EVEN
exact = Context(prec=30000)
to18 = Context(prec=18, rounding=ROUND_HALF_EVEN, Emin=-999999, Emax=999999)
for line in sys.stdin:
    s, m, e = map(int, line.split())
    x = exact.multiply(Decimal(m), exact.power(Decimal(2), e))
    q = to18.plus(x)
    t = q.as_tuple()
    digits = ''.join(map(str, t.digits)).ljust(18, '0')
    print(s, digits, t.exponent + len(t.digits))
)", input);
    ASSERT_EQ(expected.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const TDecimalDigits d = DecimalDigitsOf(values[i], 18);
        const QString got = QStringLiteral("%1 %2 %3")
                                .arg(d.Negative ? 1 : 0)
                                .arg(QString::fromStdString(d.Digits))
                                .arg(d.Exponent);
        EXPECT_EQ(got, expected[qsizetype(i)]) << input[qsizetype(i)].toStdString();
    }
}

// Fixed texts are rounded from the decimal text (at most 18 significant
// digits), half away from zero: the oracle is decimal's ROUND_HALF_UP on the
// typed text itself.
TEST(FormatFixed, RoundsDecimalTiesAwayFromZero)
{
    std::mt19937 rng(7);
    QStringList texts = {"2.675", "1.005", "0.125", "0.135", "1.115", "-2.675", "0.005", "-0.005",
                         "0.0049", "1234567.895", "999.995", "-999.995", "0.5", "1.5", "2.5",
                         "123456789012345.675", "0.000000000000000005", "99999999999999999.5"};
    for (int i = 0; i < 400; ++i) {
        QString t = QString::number(rng() % 100000000);  // integer digits only
        t += u'.';
        // One to six decimals, and a third of the texts end in 5, so many fall exactly halfway at
        // some requested precision.
        const int decimals = 1 + int(rng() % 6);
        for (int k = 0; k < decimals; ++k)
            t += QChar(char16_t(u'0' + rng() % 10));
        if (rng() % 3 == 0)
            t.back() = u'5';
        if (rng() % 4 == 0)
            t.prepend(u'-');
        texts << t;
    }
    QStringList input;
    for (const QString& t : texts)
        for (int digits : {0, 1, 2, 3})
            input << t + u' ' + QString::number(digits);
    // ROUND_HALF_UP rounds the typed decimal's ties away from zero, so 2.675 to 2 decimals must
    // give 2.68 whatever side of it the binary value lies. A zero result loses its minus sign:
    // -0.005 to 0 decimals prints 0.
    const QStringList expected = PythonLines(R"(
import sys
from decimal import Decimal, ROUND_HALF_UP
for line in sys.stdin:
    t, d = line.split()
    q = Decimal(t).quantize(Decimal(1).scaleb(-int(d)), rounding=ROUND_HALF_UP)
    s = format(q, 'f')
    if q == 0:
        s = s.lstrip('-')
    print(s)
)", input);
    ASSERT_EQ(expected.size(), input.size());
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QStringList parts = input[i].split(u' ');
        long double v;
        // Formatted with the default separator, which the dotted expected text shows to be the
        // point.
        ASSERT_EQ(ValExtended(parts[0], v), 0) << parts[0].toStdString();
        EXPECT_EQ(FormatFixed(v, parts[1].toInt()), expected[i]) << input[i].toStdString();
    }
}

TEST(FormatFixed, ZeroSignSeparatorAndNonFinite)
{
    EXPECT_EQ(FormatFixed(-0.001L, 2, u','), "0,00");  // never "-0,00"
    EXPECT_EQ(FormatFixed(-0.0L, 0), "0");
    EXPECT_EQ(FormatFixed(-0.005L, 2), "-0.01");
    // Values past 18 digits are written in full, never with an exponent.
    EXPECT_EQ(FormatFixed(1e20L, 2), "100000000000000000000.00");
    EXPECT_EQ(FormatFixed(12.5L, 2, u','), "12,50");
    EXPECT_EQ(FormatFixed(3, 25), "3.000000000000000000");  // 18 decimals at most
    EXPECT_EQ(FormatFixed(INFINITY, 2), "");
    EXPECT_EQ(FormatFixed(-INFINITY, 2), "");
    EXPECT_EQ(FormatFixed(NAN, 2), "");
}

TEST(FormatGeneral, FifteenDigitsWithComma)
{
    struct Case {
        long double value;
        const char* text;
    };
    // 15 significant digits, comma as separator, trailing zeros dropped; from 1E15 up and below
    // 0,00001 the text takes an exponent with E.
    const Case cases[] = {
        {0, "0"},
        {-0.0L, "0"},
        {1.5L, "1,5"},
        {-12.5L, "-12,5"},
        {100, "100"},
        {123456.789L, "123456,789"},
        {0.1L + 0.2L, "0,3"},           // binary noise stays below 15 digits
        {1.0L / 3, "0,333333333333333"},
        {2.0L / 3, "0,666666666666667"},
        {999999999999999.0L, "999999999999999"},
        {1e15L, "1E15"},
        {1234567890123456.0L, "1,23456789012346E15"},
        {1.5e20L, "1,5E20"},
        {0.00001L, "0,00001"},
        {0.000001L, "1E-6"},
        {-1.5e-7L, "-1,5E-7"},
        {9.9999999999999999e14L, "1E15"},  // rounding carries into a new digit
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatGeneral(c.value), Q(c.text)) << c.text;
    EXPECT_EQ(FormatGeneral(NAN), "");
    EXPECT_EQ(FormatGeneral(INFINITY), "");
}

// Sums of amount texts against Python's exact decimals: balances of up to
// 15 digits (the general text, exponents too) with amounts up to the 17
// characters a sum cell takes, both signs. The sum is exact, written as the
// general text when that holds it, and taking the amount back gives the
// balance's own text again.
TEST(AddAmountTexts, ExactAgainstPythonDecimal)
{
    std::mt19937_64 rng(26);
    QStringList balances = {"100,55",
                            "0,01",
                            "5,12345678901234",
                            "-3,3",
                            "0",
                            "1E15",
                            "1,5E-7",
                            "10,1388888888889",
                            "999999999999999",
                            "-0,000123456789012345"};
    QStringList amounts = {
        "1000000000000000", "99999999999999999", "99999999999999,99", "9999999999999,99", "10000", "0,01",
        "12345678,91",      "0,0000001"};
    for (int i = 0; i < 150; ++i) {
        const uint64_t kopecks = rng() % 10000000000000000ull;  // up to 17 characters with the comma
        // Kopecks split into whole part and two decimals: 1234 becomes "12,34", 5 becomes "0,05".
        QString a = QString::number(kopecks / 100) + u',' + QString::number(kopecks % 100).rightJustified(2, u'0');
        // Every third amount, from i = 0 on, is a whole number of up to 17 digits instead.
        amounts << (i % 3 ? a : QString::number(rng() % 100000000000000000ull));
        // A random 53-bit integer scaled by 2^-50 to 2^9 and written as a general text, so
        // balances carry up to 15 digits and sometimes an exponent.
        balances << FormatGeneral(std::ldexp(static_cast<long double>(rng() >> 11), int(rng() % 60) - 50) *
                                  (i % 2 ? -1 : 1));
    }
    QStringList input;
    QStringList results;
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        const QString& b = balances[i % balances.size()];
        const QString& a = amounts[i];
        for (int sign : {1, -1}) {
            const QString sum = AddAmountTexts(b, a, sign);
            // Taking the amount back off must give b's own text, not just an equal value.
            EXPECT_EQ(AddAmountTexts(sum, a, -sign), b) << b.toStdString() << " " << a.toStdString();
            input << b + u' ' + a + u' ' + QString::number(sign) + u' ' + sum;
            results << sum;
        }
    }
    // The script sums exactly with 200 digits of precision, says ok when the returned sum equals
    // that, and prints the exact sum's significant digit count with trailing zeros removed.
    const QStringList verdicts = PythonLines(R"(
import sys
from decimal import Decimal, Context
exact = Context(prec=200)
for line in sys.stdin:
    b, a, sign, got = line.split()
    want = exact.add(Decimal(b.replace(',', '.')), exact.multiply(Decimal(sign), Decimal(a.replace(',', '.'))))
    digits = len(want.normalize().as_tuple().digits)
    print('ok' if Decimal(got.replace(',', '.')) == want else 'wrong', digits)
)",
                                             input);
    ASSERT_EQ(verdicts.size(), input.size());
    for (qsizetype i = 0; i < input.size(); ++i) {
        EXPECT_TRUE(verdicts[i].startsWith(u"ok")) << input[i].toStdString();
        long double v;
        QString dotted = results[i];
        dotted.replace(u',', u'.');
        ASSERT_EQ(ValExtended(dotted, v), 0) << input[i].toStdString();
        // Only a sum of at most 15 significant digits must be the general text; a longer exact sum
        // needs more digits than FormatGeneral keeps.
        if (verdicts[i].section(u' ', 1).toInt() <= 15) {
            EXPECT_EQ(results[i], FormatGeneral(v)) << input[i].toStdString();
        }
    }
    // A text that is no number counts as 0; a sum beyond the range is refused.
    EXPECT_EQ(AddAmountTexts(u"abc", u"2,5"), "2,5");
    // Blanks around a dotted text are accepted here: 12.5 minus 12,5 is 0.
    EXPECT_EQ(AddAmountTexts(u" 12.5 ", u"12,5", -1), "0");
    EXPECT_EQ(AddAmountTexts(u"1E4932", u"1E4932"), "");
    EXPECT_EQ(AddAmountTexts(u"1E100", u"1E-100"), "") << "more digits than the bound";
}

// A value read from a decimal of up to 18 significant digits gives that
// decimal back (Python's Decimal says whether the texts are equal).
TEST(ShortestAmountText, GivesBackTheDecimalAValueWasReadFrom)
{
    std::mt19937_64 rng(18);
    QStringList texts = {"0,6543", "0,0108", "99999999999999,99", "99999999999999999", "1234567890123456,7", "0,1",
                         "-2,675", "100,55"};
    for (int i = 0; i < 200; ++i) {
        QString digits = QString::number(rng() % 1000000000000000000ull);  // up to 18 digits
        // A point of 0 or at the end leaves an integer; any other place puts the comma inside the
        // digits, so 123 with point 1 gives 1,23.
        const int point = int(rng() % unsigned(digits.size() + 1));
        if (point > 0 && point < digits.size())
            digits.insert(point, u',');
        texts << digits;
    }
    QStringList input;
    for (const QString& t : texts) {
        long double v;
        QString dotted = t;
        dotted.replace(u',', u'.');
        ASSERT_EQ(ValExtended(dotted, v), 0);
        input << t + u' ' + ShortestAmountText(v);
    }
    // Decimal compares values, so an equal text of another form passes; the returned digits must
    // still give the read decimal exactly.
    const QStringList verdicts = PythonLines(R"(
import sys
from decimal import Decimal
for line in sys.stdin:
    t, got = line.split()
    print('ok' if Decimal(t.replace(',', '.')) == Decimal(got.replace(',', '.')) else 'wrong')
)",
                                             input);
    ASSERT_EQ(verdicts.size(), input.size());
    for (qsizetype i = 0; i < input.size(); ++i)
        EXPECT_EQ(verdicts[i], "ok") << input[i].toStdString();
}

// d.M.yyyy against Python's strptime with "%d.%m.%Y"; serials against date
// arithmetic from 30.12.1899.
TEST(DateText, ParseMatchesPythonStrptime)
{
    // Inputs cover one-digit fields, leap days in 1900, 2000, 2023 and 2024, the year limits, zero
    // fields, other separators and trailing text.
    const QStringList texts = {"31.12.2024", "1.2.2024",   "29.02.2023", "29.02.2024", "00.01.2024",
                               "32.01.2024", "15.13.2024", "15.00.2024", "01.01.0001", "31.12.9999",
                               "01.01.0000", "1.1.24",     "01/01/2024", "2024-01-01", "01.01.20245",
                               "001.01.2024", "29.02.1900", "29.02.2000", "30.12.1899", "5.6.2020x",
                               "31.04.2024", "9.9.1999",   ".1.2024",    "1..2024",    "+1.1.2024"};
    // The script prints the day count from 30.12.1899, or no where strptime refuses the text.
    const QStringList expected = PythonLines(R"(
import sys, datetime
for line in sys.stdin:
    s = line.rstrip('\n')
    try:
        d = datetime.datetime.strptime(s, '%d.%m.%Y').date()
        print((d - datetime.date(1899, 12, 30)).days)
    except ValueError:
        print('no')
)", texts);
    ASSERT_EQ(expected.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        double serial = -1;
        const bool ok = ParseDateText(texts[i], serial);
        EXPECT_EQ(ok ? QString::number(qint64(serial)) : QStringLiteral("no"), expected[i])
            << texts[i].toStdString();
        if (!ok) {
            // A refused text must leave the serial at 0, not at its -1 start.
            EXPECT_EQ(serial, 0.0);
        }
    }
    double serial;
    EXPECT_TRUE(ParseDateText(u" \t31.12.2024\r\n", serial));  // blanks around are ignored
    EXPECT_EQ(serial, 45657.0);
}

TEST(DateText, WritesFixedDayMonthYear)
{
    std::mt19937 rng(3);
    // Includes the limits and fractions, which the script truncates toward zero: -1.5 is day -1,
    // 29.12.1899.
    QStringList serials = {"0", "-1", "45657", "-693593", "2958465", "36526", "45657.75", "-1.5"};
    for (int i = 0; i < 200; ++i)
        serials << QString::number(int(rng() % 3652059) - 693593);
    const QStringList expected = PythonLines(R"(
import sys, datetime, math
for line in sys.stdin:
    d = datetime.date(1899, 12, 30) + datetime.timedelta(days=math.trunc(float(line)))
    print(f'{d.day:02}.{d.month:02}.{d.year:04}')
)", serials);
    ASSERT_EQ(expected.size(), serials.size());
    for (qsizetype i = 0; i < serials.size(); ++i) {
        const QString text = DateText(serials[i].toDouble());
        EXPECT_EQ(text, expected[i]) << serials[i].toStdString();
        double back;
        ASSERT_TRUE(ParseDateText(text, back)) << text.toStdString();
        EXPECT_EQ(back, std::trunc(serials[i].toDouble()));
    }
    EXPECT_EQ(DateText(-693594), "");  // before 01.01.0001
    EXPECT_EQ(DateText(2958466), "");  // after 31.12.9999
    EXPECT_EQ(DateText(NAN), "");
}
