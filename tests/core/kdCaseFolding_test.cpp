/*
 * Checks the case-folding routines against ICU and the published CaseFolding.txt for every code
 * point whose age is Unicode 6.3 or earlier. Later code points must fold to themselves.
 * FoldBuffer, FoldString and CompareFolded are driven with ranges that split surrogate pairs,
 * cross the 1024-unit chunk border of the target, or fall partly outside the string, and the
 * expected output shows how each edge is handled.
 */
#include "kdCaseFolding.h"
#include "../common/TestUtils.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <fstream>
#include <sstream>

using testutil::FromUcs4;

TEST(CaseFolding, MatchesIcuForEveryCodePointUpToUnicode63)
{
    // old[cp] is true only for code points whose age is 6.3 or earlier, so only those are
    // compared.
    const std::vector<bool> old = testutil::LoadAgesUpTo63();
    int checked = 0;
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (!old[cp])
            continue;
        ASSERT_EQ(FoldCodePoint(cp), uint32_t(u_foldCase(UChar32(cp), U_FOLD_CASE_DEFAULT)))
            << std::hex << "U+" << cp;
        ++checked;
    }
    EXPECT_GT(checked, 100000);  // the age file was read
}

TEST(CaseFolding, LaterPairsFoldToThemselves)
{
    // Assigned after 6.3; ICU folds them, the library's 6.3 table does not.
    for (uint32_t cp : {0x1C80u, 0x1C90u, 0x13F8u, 0xAB70u, 0x104B0u}) {
        EXPECT_EQ(FoldCodePoint(cp), cp) << std::hex << cp;
        EXPECT_NE(uint32_t(u_foldCase(UChar32(cp), U_FOLD_CASE_DEFAULT)), cp);
    }
    // A value past U+10FFFF comes back unchanged rather than being rejected.
    EXPECT_EQ(FoldCodePoint(0x110000), 0x110000u);
}

TEST(CaseFolding, FullFoldingsAreKeptAsPublished)
{
    const std::vector<bool> old = testutil::LoadAgesUpTo63();
    std::ifstream in("/usr/share/unicode/CaseFolding.txt");
    std::string line;
    int found = 0;
    while (std::getline(in, line)) {
        // Text after '#' is dropped. The rest splits on ';' into code, status and mapping, and
        // only lines with status " F" (full folding, leading space included) are kept.
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string code, status, mapping;
        if (!std::getline(fields, code, ';') || !std::getline(fields, status, ';')
            || !std::getline(fields, mapping, ';') || status != " F")
            continue;
        const uint32_t cp = std::stoul(code, nullptr, 16);
        if (!old[cp])
            continue;
        QString expected;
        std::istringstream units(mapping);
        std::string unit;
        while (units >> unit)
            expected.append(QChar(char16_t(std::stoul(unit, nullptr, 16))));
        EXPECT_EQ(FullFoldingOf(cp), expected) << code;
        ++found;
    }
    // There are 104 full foldings up to 6.3. A missing or unreadable file would leave found at 0
    // and fail here.
    EXPECT_EQ(found, 104);
    EXPECT_EQ(FullFoldingOf(0x00DF), QString("ss"));
    // A code point with no full folding yields an empty string, not the code point itself.
    EXPECT_EQ(FullFoldingOf(0x0041), QString());
}

TEST(CaseFolding, FoldBufferStopsBeforeAPairThatDoesNotFit)
{
    const QString text = FromUcs4({'A', 0x10400, 'B'});
    const auto* src = reinterpret_cast<const char16_t*>(text.utf16());
    char16_t target[4] = {};

    qsizetype pos = 0;
    // With room for 2 units, 'a' fits, but the surrogate pair after it would need units 1 and 2.
    // So the call stops after 1 unit and pos records 1.
    EXPECT_EQ(FoldBuffer(src, 0, text.size(), target, 2, pos), 1);  // 'a' only
    EXPECT_EQ(pos, 1);
    // Resuming from 1 with room for 4 adds the folded pair and 'b', returns 3 and moves pos to 4.
    EXPECT_EQ(FoldBuffer(src, 1, text.size() - 1, target, 4, pos), 3);
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(QString::fromUtf16(target, 4), FromUcs4({'a', 0x10428, 'b'}));

    // A high surrogate at the end of the range stays alone.
    pos = 0;
    // The range 0..2 ends between the halves of the pair. The lone high surrogate is copied
    // unfolded as the second unit.
    EXPECT_EQ(FoldBuffer(src, 0, 2, target, 4, pos), 2);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(target[1], char16_t(0xD801));
}

TEST(CaseFolding, FoldStringAcrossChunks)
{
    // Pairs on either side of the 1024-unit chunk border of the target.
    QString text(1023, QChar(u'Q'));
    QString expected(1023, QChar(u'q'));
    for (int i = 0; i < 600; ++i) {
        text += FromUcs4({0x10400 + char32_t(i % 40), 0x0410});
        expected += FromUcs4({0x10428 + char32_t(i % 40), 0x0430});
    }
    EXPECT_EQ(FoldString(text, 0, text.size()), expected);
    // Start 1020 and count 5 take three Q's and the whole pair at 1023..1024.
    EXPECT_EQ(FoldString(text, 1020, 5), QString("qqq") + FromUcs4({0x10428}));
    // A negative start moves to 0 with the count kept, which gives two units.
    EXPECT_EQ(FoldString(text, -5, 2), QString("qq"));
    // A start at the end yields an empty string.
    EXPECT_EQ(FoldString(text, text.size(), 10), QString());
}

TEST(CaseFolding, CompareFoldedRanges)
{
    struct Case {
        QString a;
        qsizetype startA, countA;
        QString b;
        qsizetype startB, countB;
        int sign;
    };
    const QString deseretA = FromUcs4({0x10400});
    const QString deseretB = FromUcs4({0x10428});
    const Case cases[] = {
        {"xABCx", 1, 3, "abc", 0, 3, 0},
        {"ABC", -4, 3, "abc", 0, 100, 0},        // clamped on both sides
        {"ABCD", 0, 4, "abc", 0, 3, 1},           // countA - countB
        {"abc", 0, 3, "ABCD", 0, 4, -1},
        {"abd", 0, 3, "ABC", 0, 3, 1},
        {deseretA, 0, 2, deseretB, 0, 2, 0},      // difference in the low half
        // The range starts at the low half: no stepping back out of it.
        {deseretA, 1, 1, deseretB, 1, 1, -1},
        // A range ending on a high surrogate never joins the low one after it.
        {"x" + FromUcs4({0x10400}), 0, 2, "X" + FromUcs4({0x10401}), 0, 2, 0},
        {"a" + FromUcs4({0xD801}), 0, 2, "A" + FromUcs4({0xD801}), 0, 2, 0},
    };
    for (const Case& c : cases) {
        const int r = CompareFolded(c.a, c.startA, c.countA, c.b, c.startB, c.countB);
        // Only the sign of the result is compared here, so any positive or negative magnitude
        // passes.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.toStdString() << " / " << c.b.toStdString();
    }
    // When one range is a folded prefix of the other, the result is countA - countB: 5 - 3 = 2.
    EXPECT_EQ(CompareFolded("ABCDE", 0, 5, "abc", 0, 3), 2);
}
