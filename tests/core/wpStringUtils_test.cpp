/*
 * Checks code-page conversion, case mapping and case-insensitive comparison of UTF-16 text against
 * python3 and ICU. CP_ACP and CP_OEMCP are compared byte by byte with python's cp1251 and cp866
 * codecs, including '?' replacement and UTF-8 decoding of malformed input. Case mapping is
 * expected to apply only one-to-one mappings inside the Unicode 6.3 repertoire that LoadAgesUpTo63
 * marks. CompareWideText is checked with fixed cases and with 20000 random pairs against ICU's
 * u_strcasecmp. SetAnsiOnlyCase switches a global mode, which one test turns on and then off
 * again.
 */
#include "wpStringUtils.h"

#include "kdCaseFolding.h"
#include "wpExceptions.h"
#include "../common/TestUtils.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <random>

using testutil::FromUcs4;

namespace {

// Reduces a comparison result to -1, 0 or 1, since only the signs are expected to agree with ICU.
int Sign(int v) { return (v > 0) - (v < 0); }

QByteArray AllBytes()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    return all;
}

} // namespace

TEST(CodePages, SingleByteTablesMatchPython)
{
    // One line per code page: the character of each byte, "-" where Python has none.
    const QByteArray out = testutil::RunPython(
        "for cp in ('cp1251', 'cp866'):\n"
        "    row = []\n"
        "    for b in range(256):\n"
        "        try: row.append('%04X' % ord(bytes([b]).decode(cp)))\n"
        "        except UnicodeDecodeError: row.append('-')\n"
        "    print(' '.join(row))\n");
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << "python3 did not answer";
    // CP_ACP is expected to decode like cp1251 and CP_OEMCP like cp866.
    const unsigned pages[] = {CP_ACP, CP_OEMCP};
    for (int p = 0; p < 2; ++p) {
        const QString wide = AnsiToWide(AllBytes(), pages[p]);
        ASSERT_EQ(wide.size(), 256);
        const QList<QByteArray> expected = lines[p].split(' ');
        for (int b = 0; b < 256; ++b) {
            // 1251 has no character at 0x98; like the system's table we keep it as U+0098.
            const uint32_t want = expected[b] == "-" ? uint32_t(b) : expected[b].toUInt(nullptr, 16);
            EXPECT_EQ(wide[b].unicode(), want) << "page " << p << " byte " << b;
        }
        // Every byte converts back to itself, including 0x98, which is kept as U+0098.
        EXPECT_EQ(WideToAnsiBytes(wide, wide.size(), pages[p]), AllBytes());
    }
}

TEST(CodePages, UnmappableCharactersBecomeQuestionMarksLikePython)
{
    const QString text = QString::fromUtf8("Счёт €‰ é ☺ ╬ 😀 №5");
    const QByteArray out = testutil::RunPython(
        "import sys\n"
        "t = sys.stdin.buffer.read().decode('utf-8')\n"
        "print(t.encode('cp1251', 'replace').hex())\n"
        "print(t.encode('cp866', 'replace').hex())\n",
        text.toUtf8());
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << "python3 did not answer";
    // Python's 'replace' writes '?' for each unmappable character; CP_ACP and an explicit 1251
    // must give the same bytes.
    EXPECT_EQ(WideToAnsiBytes(text, text.size(), CP_ACP).toHex(), lines[0]);
    EXPECT_EQ(WideToAnsiBytes(text, text.size(), 1251).toHex(), lines[0]);
    EXPECT_EQ(WideToAnsiBytes(text, text.size(), CP_OEMCP).toHex(), lines[1]);
    EXPECT_EQ(WideRangeToAnsiBytes(text, 1, 3, CP_ACP), QByteArray("\xF7\xB8\xF2"));
    // A range running past both ends is clamped, so it converts the whole text.
    EXPECT_EQ(WideRangeToAnsiBytes(text, -3, 1000, CP_ACP).toHex(), lines[0]);
    // Code page 437 is not supported, so the result is empty rather than an approximation.
    EXPECT_EQ(WideToAnsiBytes(text, text.size(), 437), QByteArray());  // unknown code page
}

TEST(CodePages, Utf8DecodesLikePython)
{
    const char* samples[] = {
        "41d0b0e282acf09f9880",    // A, а, €, U+1F600
        "c0afe080bfeda080f4908080", // overlong, surrogate, beyond U+10FFFF
        "e282f09f98ff41",          // truncated sequences
        "80bfc3",                  // stray continuations, cut at the end
    };
    QByteArray input;
    for (const char* s : samples)
        input += QByteArray(s) + '\n';
    // Python's 'replace' decoding and AnsiToWide must agree on how many U+FFFD each malformed
    // stretch turns into.
    const QByteArray out = testutil::RunPython(
        "import sys\n"
        "for line in sys.stdin.read().split():\n"
        "    print(bytes.fromhex(line).decode('utf-8', 'replace').encode('utf-16-le').hex())\n",
        input);
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(std::size(samples))) << "python3 did not answer";
    for (size_t i = 0; i < std::size(samples); ++i) {
        const QString wide = AnsiToWide(QByteArray::fromHex(samples[i]), CP_UTF8);
        const QByteArray utf16(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
        EXPECT_EQ(utf16.toHex(), lines[i]) << samples[i];
    }
    const QString text = FromUcs4({'A', 0x0430, 0x20AC, 0x1F600});
    EXPECT_EQ(WideToAnsiBytes(text, text.size(), CP_UTF8).toHex(), "41d0b0e282acf09f9880");
    // A lone high surrogate is written as EF BF BD, the UTF-8 form of U+FFFD, and the character
    // after it still follows.
    EXPECT_EQ(WideToAnsiBytes(FromUcs4({0xD800, 'x'}), 2, CP_UTF8).toHex(), "efbfbd78");
}

TEST(CodePages, AnsiToWideStaysInsideItsBuffer)
{
    const QByteArray bytes("\xC0\xC1\xC2\xC3");
    struct Case {
        qsizetype first, last, maxBytes;
        QString expected;
    };
    // first and last are inclusive byte indices clamped to the buffer, and maxBytes caps how many
    // bytes are read, so {0,3,2} stops after two; an empty or reversed range gives an empty
    // string.
    const Case cases[] = {
        {0, 3, 100, QString::fromUtf8("АБВГ")},
        {1, 2, 100, QString::fromUtf8("БВ")},
        {0, 3, 2, QString::fromUtf8("АБ")},
        {-5, 100, 100, QString::fromUtf8("АБВГ")},
        {2, 1, 100, QString()},
        {4, 10, 100, QString()},
        {0, 3, 0, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnsiToWide(bytes, c.first, c.last, CP_ACP, c.maxBytes), c.expected)
            << c.first << ".." << c.last;
    EXPECT_EQ(AnsiToWide(bytes, 0, 3, 12345, 4), QString());
}

TEST(ChangeCase, TableThenCaseMapping)
{
    struct Case {
        QString text;
        qsizetype start, count;
        int mode;
        QString expected;
    };
    // ß has no single-character capital, so it stays; the pair for U+10400 is two of the seven
    // units and lowers to U+10428; with start 1 and count 4 only that range is returned, "yжжx";
    // start -2 is clamped to 0.
    const Case cases[] = {
        {QString::fromUtf8("abcé"), 0, 4, ccUpper, QString::fromUtf8("ABCÉ")},
        {QString::fromUtf8("ß"), 0, 1, ccUpper, QString::fromUtf8("ß")},
        {QString::fromUtf8("straße"), 0, 6, ccUpper, QString::fromUtf8("STRAßE")},
        {QString::fromUtf8("ÀБЁ Ǆ") + FromUcs4({0x10400}), 0, 7, ccLower,
         QString::fromUtf8("àбё ǆ") + FromUcs4({0x10428})},
        {QString::fromUtf8("xyЖЖxy"), 1, 4, ccLower, QString::fromUtf8("yжжx")},
        {"Hello", -2, 100, ccUpper, "HELLO"},
        {QString::fromUtf8("ÿıſ"), 0, 3, ccUpper, QString::fromUtf8("ŸIS")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChangeCase(c.text, c.start, c.count, c.mode), c.expected) << c.text.toStdString();
    EXPECT_EQ(WideLowerCase(QString::fromUtf8("ПРИВЕТ, World")), QString::fromUtf8("привет, world"));
    EXPECT_EQ(WideLowerCaseRange("ABCD", 1, 2), "bc");

    TReportRecorder recorder;
    // Mode 2 is not a valid mode, so ChangeCase reports under its own name and throws EAbort.
    EXPECT_THROW(ChangeCase("abc", 0, 3, 2), EAbort);
    EXPECT_TRUE(recorder.Contains("ChangeCase"));
}

TEST(ChangeCase, AnsiOnlyGoesThroughTheAnsiCodePage)
{
    SetAnsiOnlyCase(true);
    // The surrogate pair counts as two of the six units but becomes a single '?', so the result
    // has five characters.
    const QString upper = ChangeCase(QString::fromUtf8("aé") + FromUcs4({0x1F600}) + QString::fromUtf8("жµ"),
                                     0, 6, ccUpper);
    // The global switch is turned off before the check, so a failed expectation does not leave it
    // on for later tests.
    SetAnsiOnlyCase(false);
    // é and the pair are not in 1251; µ is, but its capital is not.
    EXPECT_EQ(upper, QString::fromUtf8("A??Жµ"));
}

TEST(ChangeCase, MappingAboveAsciiMatchesIcuUpToUnicode63)
{
    const std::vector<bool> old = testutil::LoadAgesUpTo63();
    // Walks every code point above ASCII that the 6.3 data marks; the expected result is ICU's
    // simple mapping when its target is also in 6.3, and the code point unchanged otherwise.
    for (uint32_t cp = 128; cp <= 0x10FFFF; ++cp) {
        if (!old[cp])
            continue;
        // One-to-one mappings only, and only onto characters of the 6.3 repertoire.
        const uint32_t up = uint32_t(u_toupper(UChar32(cp)));
        const uint32_t low = uint32_t(u_tolower(UChar32(cp)));
        ASSERT_EQ(UpperCodePoint(cp), old[up] ? up : cp) << std::hex << "U+" << cp;
        ASSERT_EQ(LowerCodePoint(cp), old[low] ? low : cp) << std::hex << "U+" << cp;
    }
}

TEST(CompareWideText, Cases)
{
    struct Case {
        QString a, b;
        bool ignoreCase;
        int sign;
    };
    const Case cases[] = {
        {"STRASSE", "strasse", true, 0},
        {"STRASSE", QString::fromUtf8("straße"), true, -1},  // no full folding
        {FromUcs4({0x1E9E}), FromUcs4({0x00DF}), true, 0},
        {FromUcs4({0x10400}), FromUcs4({0x10428}), true, 0},  // Deseret, a pair on each side
        {FromUcs4({'A', 0xD801}), FromUcs4({'a', 0xD801}), true, 0},  // lone high at the end
        {FromUcs4({'A', 0xD801}), FromUcs4({'a', 0x10428}), true, -1},
        // First difference inside a pair: the whole pairs are compared.
        {FromUcs4({'x', 0x10400, 'y'}), FromUcs4({'X', 0x10401, 'Y'}), true, -1},
        {FromUcs4({0x10401}), FromUcs4({0x10428}), true, 1},
        {"abc", "ABD", true, -1},
        {"abc", "ab", true, 1},
        {"STRASSE", "strasse", false, -1},
        {"abc", "abd", false, -1},
        {"ab", "abc", false, -1},
        {"", "", false, 0},
    };
    // Ignoring case uses simple folding, so "ß" does not equal "SS", while U+1E9E and U+00DF fold
    // alike; characters from U+10400 on are folded as whole surrogate pairs, so U+10401 folds to
    // U+10429 and sorts after U+10428.
    for (const Case& c : cases)
        EXPECT_EQ(Sign(CompareWideText(c.a, c.b, c.ignoreCase)), c.sign)
            << c.a.toStdString() << " / " << c.b.toStdString() << " " << c.ignoreCase;
    // Case-sensitive results are differences: when one string is a prefix of the other it is the
    // length difference ("ab" against "abcd" gives -2), otherwise the difference of the first
    // differing units.
    EXPECT_EQ(CompareWideText("ab", "abcd", false), -2);
    EXPECT_EQ(CompareWideText("abc", "abz", false), 'c' - 'z');
}

TEST(CompareWideText, IgnoreCaseAgreesWithIcuOnRandomText)
{
    // BMP characters of the 6.3 repertoire without a full folding, so the
    // simple and ICU's full folding agree.
    const std::vector<bool> old = testutil::LoadAgesUpTo63();
    auto usable = [&](UChar32 c) {
        return c < 0x10000 && old[c] && (c < 0xD800 || c > 0xDFFF) && FullFoldingOf(c).isEmpty();
    };
    std::vector<UChar32> cased;
    for (UChar32 c = 0; c < 0x10000; ++c)
        if (usable(c) && u_foldCase(c, U_FOLD_CASE_DEFAULT) != c)
            cased.push_back(c);
    ASSERT_GT(cased.size(), 500u);

    // The fixed seed means a failing round number can be reproduced.
    std::mt19937 rng(20240517);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    for (int round = 0; round < 20000; ++round) {
        std::u16string a, b;
        const int length = pick(8);
        for (int i = 0; i < length; ++i) {
            // One character in four is a random BMP code unit, replaced by a lower-case ASCII
            // letter when it is not usable; the rest come from the cased list.
            UChar32 c = pick(4) == 0 ? UChar32(pick(0x10000)) : cased[pick(int(cased.size()))];
            if (!usable(c))
                c = 'a' + pick(26);
            a.push_back(char16_t(c));
            UChar32 d = c;
            // b gets an upper, lower or folded form of c, sometimes another cased character, or c
            // itself; a form that is not usable falls back to c.
            switch (pick(5)) {
            case 0: d = u_toupper(c); break;
            case 1: d = u_tolower(c); break;
            case 2: d = u_foldCase(c, U_FOLD_CASE_DEFAULT); break;
            case 3: d = pick(10) == 0 ? cased[pick(int(cased.size()))] : c; break;
            default: break;
            }
            b.push_back(char16_t(usable(d) ? d : c));
        }
        // One time in ten b gets an extra 'z', so prefix cases are compared too.
        if (pick(10) == 0)
            b.push_back(u'z');
        const int icu = u_strcasecmp(reinterpret_cast<const UChar*>(a.c_str()),
                                     reinterpret_cast<const UChar*>(b.c_str()), U_FOLD_CASE_DEFAULT);
        const int ours = CompareWideText(QString::fromStdU16String(a), QString::fromStdU16String(b), true);
        ASSERT_EQ(Sign(ours), Sign(icu)) << "round " << round;
    }
}
