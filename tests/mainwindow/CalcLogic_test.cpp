// The calculator's arithmetic and entry rules, driven by key sequences as a
// person would type them.
#include "CalcLogic.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Keys as typed on the display; the memory keys (Ctrl+L/R/M/P on the form)
// are written l, r, m and p here.
struct TRun {
    QString Shown;
    int Beeps = 0;
    QStringList Trail;  // the text on show after every key
};

TRun Type(TCalcLogic& calc, QStringView keys)
{
    TRun run;
    calc.OnBeep = [&run] { ++run.Beeps; };
    for (QChar k : keys) {
        int tag = -1;
        switch (k.unicode()) {
        case u'l': tag = TCalcLogic::TagMC; break;
        case u'r': tag = TCalcLogic::TagMR; break;
        case u'm': tag = TCalcLogic::TagMS; break;
        case u'p': tag = TCalcLogic::TagMPlus; break;
        default: tag = TCalcLogic::TagOfChar(k); break;
        }
        EXPECT_GE(tag, 0) << "no button for key " << QString(k).toStdString();
        // The caret stays where the calculator put it, as on the form.
        calc.SetSelection(calc.Caret(), 0);
        calc.Press(tag);
        run.Trail << calc.Shown();
    }
    calc.OnBeep = nullptr;
    run.Shown = calc.Shown();
    return run;
}

TRun Type(QStringView keys)
{
    TCalcLogic calc;
    return Type(calc, keys);
}

struct TSequenceCase {
    const char16_t* Keys;
    const char16_t* Shown;
    int Beeps;
};

TEST(CalcLogic, KeySequences)
{
    const TSequenceCase cases[] = {
        // left to right, no precedence
        {u"12+3=", u"15", 0},
        {u"2+3*4=", u"20", 0},
        {u"5-8=", u"-3", 0},
        {u"10/4=", u"2,5", 0},
        {u"1/3=", u"0,333333333333333", 0},
        {u"0,1+0,2=", u"0,3", 0},
        {u"1.5+1,25=", u"2,75", 0},
        {u",5+1=", u"1,5", 0},
        // the intermediate result is shown when the next operator is pressed
        {u"2+3*", u"5", 0},
        {u"2+3*4", u"4", 0},
        // a trailing fractional zero goes when an operator takes the entry
        {u"1,50+", u"1,5", 0},
        {u"007+", u"7", 0},
        // "=" twice repeats nothing
        {u"2+3==", u"5", 0},
        {u"2+3\r\r", u"5", 0},
        // division by zero, and the next number starts from 0
        {u"8/0=", u"ERROR", 0},
        {u"8/0+5=", u"5", 0},
        {u"5/0,x=", u"ERROR", 0},  // "-0," is zero as well
        // a new number after "=" starts a new calculation
        {u"2+3=7+1=", u"8", 0},
        {u"2+3=4", u"4", 0},
        // sign: of the entry, or of the result on show
        {u"5x", u"-5", 0},
        {u"5xx", u"5", 0},
        {u"2+3=x", u"-5", 0},
        {u"2+3=x+1=", u"-4", 0},
        {u"x", u"0", 0},
        // backspace and clear
        {u"123\b", u"12", 0},
        {u"1\b", u"0", 0},
        {u"\b", u"0", 1},
        {u"5x\b", u"0", 0},
        {u"2+3c4=", u"4", 0},
        {u"2+3C", u"0", 0},
        {u"2+3s", u"0", 0},
        {u"2+3\u0441", u"0", 0},
        {u"2+3\u04214+1=", u"5", 0},
        // entry limits
        {u"1,,2", u"1,2", 1},
        {u"1234567890123456", u"123456789012345", 1},
        {u"123456789012345,", u"123456789012345", 1},
        // memory: stored, added, recalled as an operand or as the first number
        {u"5m+2=", u"7", 0},
        {u"5mc3+r=", u"8", 0},
        {u"5ppcr+1=", u"11", 0},
        {u"2+3=m", u"5", 0},
        {u"2+3mc1+r=", u"6", 0},  // MS applies the pending "+" first
        {u"5mlcr", u"0", 0},
        {u"4m2+3r=", u"6", 0},  // the recalled 4 replaces the entry 3
        // exponent texts survive the clean-up: 1,5E20 is not 1,5E2
        {u"100000000000000*100000*15=", u"1,5E20", 0},
        {u"100000000000000*100000*15=m", u"1,5E20", 0},
        {u"100000000000000*100000*15=mcr+0=", u"1,5E20", 0},
        {u"999999999999999*999999999999999=", u"9,99999999999998E29", 0},
    };
    for (const TSequenceCase& c : cases) {
        const QString keys = QString::fromUtf16(c.Keys);
        const TRun run = Type(keys);
        EXPECT_EQ(run.Shown, QString::fromUtf16(c.Shown)) << "keys: " << keys.toStdString();
        EXPECT_EQ(run.Beeps, c.Beeps) << "keys: " << keys.toStdString();
    }
}

TEST(CalcLogic, StateAfterOperatorsAndMemory)
{
    TCalcLogic calc;
    Type(calc, u"8/0=");
    EXPECT_EQ(calc.Display(), u"0");
    EXPECT_EQ(calc.Accumulator(), 0.0L);
    EXPECT_EQ(calc.Pending(), u'=');

    calc.Reset();
    Type(calc, u"12,5m");
    EXPECT_TRUE(calc.MemoryMark());
    EXPECT_EQ(calc.Memory(), 12.5L);
    EXPECT_EQ(calc.Display(), u"0");  // the next number starts fresh
    Type(calc, u"l");
    EXPECT_FALSE(calc.MemoryMark());
    EXPECT_EQ(calc.Memory(), 0.0L);
    Type(calc, u"3p");
    EXPECT_TRUE(calc.MemoryMark()) << "M+ into an empty memory marks it";

    calc.Reset();
    EXPECT_EQ(calc.Shown(), u"0");
    EXPECT_TRUE(calc.Pending().isNull());
    EXPECT_FALSE(calc.MemoryMark());
}

// No key sequence shows a non-number other than "ERROR": a value squared
// until it leaves the number range ends in "ERROR", never in "INF" or "NAN".
TEST(CalcLogic, OverflowShowsError)
{
    TCalcLogic calc;
    QString keys = u"999999999999999m"_qs;
    for (int i = 0; i < 12; ++i)
        keys += u"cr*r=m"_qs;
    const TRun run = Type(calc, keys);
    EXPECT_TRUE(run.Trail.contains(u"ERROR"_qs));
    for (const QString& shown : run.Trail) {
        long double v = 0;
        EXPECT_TRUE(shown == u"ERROR" || TCalcLogic::ParseCalcNumber(shown, v)) << shown.toStdString();
    }
}

TEST(CalcLogic, CaretEntry)
{
    // Digits go in at the caret and replace the selection.
    TCalcLogic calc;
    Type(calc, u"125");
    calc.SetSelection(2, 0);
    calc.Press(TCalcLogic::Tag0);
    EXPECT_EQ(calc.Shown(), u"1205");
    EXPECT_EQ(calc.Caret(), 3);
    calc.SetSelection(1, 2);
    calc.Press(TCalcLogic::Tag9);
    EXPECT_EQ(calc.Shown(), u"195");
    EXPECT_EQ(calc.Caret(), 2);
    // backspace takes the character before the caret
    calc.SetSelection(1, 0);
    calc.Press(TCalcLogic::TagDel);
    EXPECT_EQ(calc.Shown(), u"95");
    EXPECT_EQ(calc.Caret(), 0);
    // a caret beyond the entry (the window showed a longer result) is clamped
    Type(calc, u"+");
    calc.SetSelection(40, 3);
    calc.Press(TCalcLogic::Tag7);
    EXPECT_EQ(calc.Shown(), u"7");
    EXPECT_EQ(calc.Caret(), 1);
}

TEST(CalcLogic, NormalizeDisplay)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"", u"0"},          {u"0", u"0"},         {u"000", u"0"},     {u",", u"0"},
        {u"007", u"7"},       {u"100", u"100"},     {u"1,50", u"1,5"},  {u"1,", u"1"},
        {u",5", u"0,5"},      {u"0,0", u"0"},       {u"00,250", u"0,25"}, {u"1.50", u"1.5"},
        {u".5", u"0.5"},      {u"-0,50", u"-0,5"},  {u"1,5E20", u"1,5E20"}, {u"1E-20", u"1E-20"},
        {u"ERROR", u"ERROR"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TCalcLogic::NormalizeDisplay(QString::fromUtf16(in)), QString::fromUtf16(out))
            << QString::fromUtf16(in).toStdString();
}

TEST(CalcLogic, ParseCalcNumber)
{
    struct TCase {
        const char16_t* Text;
        bool Ok;
        long double Value;
    };
    const TCase cases[] = {
        {u"", false, 0},          {u"  ", false, 0},        {u"12", true, 12},
        {u" 1,5\t", true, 1.5L},  {u"1.5", true, 1.5L},     {u"-0,25", true, -0.25L},
        {u"1,5E20", true, 1.5e20L}, {u"ERROR", false, 0},   {u"1,2,3", false, 0},
        {u"inf", false, 0},       {u"nan", false, 0},       {u"-", false, 0},
    };
    for (const TCase& c : cases) {
        long double v = -1;
        EXPECT_EQ(TCalcLogic::ParseCalcNumber(QString::fromUtf16(c.Text), v), c.Ok)
            << QString::fromUtf16(c.Text).toStdString();
        EXPECT_EQ(v, c.Value) << QString::fromUtf16(c.Text).toStdString();
    }
}

TEST(CalcLogic, KeyMap)
{
    EXPECT_EQ(TCalcLogic::TagOfChar(QChar(27)), -1);  // Escape closes the form
    EXPECT_EQ(TCalcLogic::TagOfChar(u'X'), -1);       // only the small x is the sign
    EXPECT_EQ(TCalcLogic::TagOfChar(u'a'), -1);
    EXPECT_EQ(TCalcLogic::TagOfCtrlKey('L'), TCalcLogic::TagMC);
    EXPECT_EQ(TCalcLogic::TagOfCtrlKey('R'), TCalcLogic::TagMR);
    EXPECT_EQ(TCalcLogic::TagOfCtrlKey('M'), TCalcLogic::TagMS);
    EXPECT_EQ(TCalcLogic::TagOfCtrlKey('P'), TCalcLogic::TagMPlus);
    EXPECT_EQ(TCalcLogic::TagOfCtrlKey('C'), -1);
}

}  // namespace
