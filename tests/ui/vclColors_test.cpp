// TColor: BGR order, the system-colour rule and the fixed table, names and numbers.
#include "vclColors.h"

#include <gtest/gtest.h>

TEST(VclColors, ValuesAreBgrAndSystemColoursComeFromTheFixedTable)
{
    struct Case {
        TColor color;
        QColor expected;
    } cases[] = {
        {clBlue, QColor(0, 0, 255)},        // 0xFF0000 is blue
        {clRed, QColor(255, 0, 0)},
        {0x00332211, QColor(0x11, 0x22, 0x33)},
        {clMoneyGreen, QColor(0xC0, 0xDC, 0xC0)},
        {clWindow, QColor(255, 255, 255)},
        {clBtnFace, QColor(240, 240, 240)},
        {clBtnText, QColor(0, 0, 0)},
        {clHighlight, QColor(51, 153, 255)},
        {clGradientInactiveCaption, QColor(215, 228, 242)},
        {clBtnHighlight, QColor(255, 255, 255)},
        {clBtnShadow, QColor(160, 160, 160)},
        // From 0x01000000 on a value is a system colour, whatever its high byte.
        {0x0100000F, QColor(240, 240, 240)},
        {0x80000005, QColor(255, 255, 255)},
        // An index outside the table gives black, as the system answers.
        {clSystemColor | 99, QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        EXPECT_EQ(ToQColor(c.color), c.expected);
        EXPECT_EQ(FromQColor(ToQColor(c.color)), ColorToRGB(c.color));
    }
    EXPECT_EQ(ToQColor(clNone).alpha(), 0);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0u);
}

TEST(VclColors, NamesAndNumbersReadAsTheToolkitReadsThem)
{
    struct Case {
        const char* text;
        bool ok;
        TColor color;
    } cases[] = {
        {"clLime", true, 0x00FF00},
        {"CLMONEYGREEN", true, 0xC0DCC0},     // names ignore case
        {"clSkyBlue", true, 0xF0CAA6},
        {"clBtnFace", true, 0xFF00000F},
        {"$00812345", true, 0x00812345},       // the graph's random colours
        {"$FF00000F", true, 0xFF00000F},
        {"0x10", true, 0x10},
        {"255", true, 255},
        {" 7", true, 7},
        {"-1", true, 0xFFFFFFFF},
        {"+12", true, 12},
        {"", false, 0},
        {"$", false, 0},
        {"12abc", false, 0},
        {"clNoSuchColour", false, 0},
        {"$1FFFFFFFF", false, 0},              // more than 32 bits
        {"2147483648", false, 0},              // beyond the integer range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TColor color = 0x12345678;
        ASSERT_EQ(TryStringToColor(QString::fromLatin1(c.text), color), c.ok);
        if (c.ok) {
            EXPECT_EQ(color, c.color);
        }
    }
}

TEST(VclColors, TextFormRoundTrips)
{
    for (TColor c : {clRed, clBtnFace, clNone, clDefault, TColor(0x00812345), TColor(0x01000000)}) {
        SCOPED_TRACE(c);
        TColor back = 0;
        ASSERT_TRUE(TryStringToColor(ColorToString(c), back));
        EXPECT_EQ(back, c);
    }
    EXPECT_EQ(ColorToString(0x00812345), QStringLiteral("$00812345"));
    // Colours with two names give the first of the toolkit's table.
    EXPECT_EQ(ColorToString(0xC0C0C0), QStringLiteral("clSilver"));
}
