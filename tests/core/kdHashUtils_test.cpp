/*
 * Tests hashing and text helpers: HashWide and HashWideModulo against values from a Python model,
 * ParseHexDigits over ranges and integer widths, and GUID text in both directions. GUID text is
 * checked against Python's uuid module read with bytes_le, and against the version-4 marks that
 * CreateGuid sets.
 */
#include "kdHashUtils.h"

#include "wpTypes.h"
#include "../common/TestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using testutil::FromUcs4;

TEST(HashWide, Values)
{
    // Expected values from an independent Python model of the hash.
    struct Case {
        QString key;
        uint32_t hash;
    };
    const Case cases[] = {
        {"", 0},
        {"AB", 0x452},
        {FromUcs4({0x0141, 0x0141}), 0x451},  // only the low byte of a unit counts
        {"The quick brown fox jumps over the lazy dog", 0x4280C57},
        {QString::fromUtf8("Корзина расходов за январь").repeated(20), 0x855D3FC},
        {(FromUcs4({0x10400}) + "x").repeated(30), 0x178178},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashWide(c.key), c.hash) << c.key.toStdString();
        // Every case also stays below 2^28.
        EXPECT_LT(HashWide(c.key), 1u << 28);
    }
    // Only the low byte 0x41 of U+0141 counts, so it hashes like "A".
    EXPECT_EQ(HashWide(FromUcs4({0x0141})), HashWide("A"));
    EXPECT_EQ(HashWideModulo(QString::fromUtf8("Корзина расходов за январь").repeated(20), 1009), 201u);
}

TEST(ParseHexDigits, Ranges)
{
    struct Case {
        QString text;
        qsizetype start, count;
        bool ok;
        uint32_t value;
    };
    const Case cases[] = {
        {"x1aF9", 1, 4, true, 0x1AF9},
        {"FFFFFFFF", 0, 8, true, 0xFFFFFFFF},
        {"0123456789", 0, 9, false, 0},   // more than 32 bits
        {"12G4", 0, 4, false, 0},
        {"1234", 2, 3, false, 0},         // runs past the end
        {"1234", -1, 2, false, 0},
        {"1234", 1, -1, false, 0},
        {"1234", 4, 0, true, 0},
    };
    // An empty range at the very end succeeds and yields 0; a negative start or count, a range
    // past the end, a non-hex digit or more digits than 32 bits hold all fail.
    for (const Case& c : cases) {
        // A sentinel that every failed parse must leave unchanged.
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(ParseHexDigits(c.text, c.start, c.count, value), c.ok) << c.text.toStdString();
        EXPECT_EQ(value, c.ok ? c.value : 0xDEADBEEF) << c.text.toStdString();
    }
    uint16_t v16 = 0;
    // The width of the target sets the digit limit: four for uint16_t and two for uint8_t.
    EXPECT_TRUE(ParseHexDigits("beef", 0, 4, v16));
    EXPECT_EQ(v16, 0xBEEF);
    EXPECT_FALSE(ParseHexDigits("12345", 0, 5, v16));
    uint8_t v8 = 0;
    EXPECT_TRUE(ParseHexDigits("7f", 0, 2, v8));
    EXPECT_EQ(v8, 0x7F);
    EXPECT_FALSE(ParseHexDigits("123", 0, 3, v8));
}

TEST(GuidText, RoundTripAndRejects)
{
    const TGuid zero{};
    const QString zeroText = "{00000000-0000-0000-0000-000000000000}";
    EXPECT_EQ(GuidToWide(zero), zeroText);
    TGuid parsed;
    // Filling with 0x55 exposes any byte that parsing fails to overwrite.
    std::memset(&parsed, 0x55, sizeof parsed);
    ASSERT_TRUE(ParseGuidText(zeroText, parsed));
    EXPECT_EQ(parsed, zero);

    ASSERT_TRUE(ParseGuidText("{0a1b2c3d-4e5f-6a7b-8c9d-aebfc0d1e2f3}", parsed));
    // Lower-case input parses, and the text written back is upper case.
    EXPECT_EQ(GuidToWide(parsed), "{0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3}");
    EXPECT_EQ(parsed.Data1, 0x0A1B2C3Du);
    EXPECT_EQ(parsed.Data4[0], 0x8C);

    const TGuid before = parsed;
    // These reject a wrong length, the wrong brackets, a missing dash and non-hex characters.
    for (const char* bad : {
             "{0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F}",    // 37 characters
             "{0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F30}",  // 39
             "(0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3)",
             "{0A1B2C3D-4E5F-6A7B-8C9DAAEBFC0D1E2F3}",
             "{0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2G3}",
             "{0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E+F3}",
         }) {
        EXPECT_FALSE(ParseGuidText(bad, parsed)) << bad;
        EXPECT_EQ(parsed, before);
    }
}

TEST(GuidText, MatchesPythonUuidBytesLe)
{
    // The fixed seed gives the same 25 random GUIDs on every run.
    std::mt19937 rng(7);
    QByteArray input;
    std::vector<TGuid> guids;
    for (int i = 0; i < 25; ++i) {
        uint8_t bytes[16];
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
        TGuid g;
        // The raw bytes become the GUID's memory image, which Python reads as bytes_le.
        std::memcpy(&g, bytes, 16);
        guids.push_back(g);
        input += QByteArray(reinterpret_cast<const char*>(bytes), 16).toHex() + '\n';
    }
    const QByteArray out = testutil::RunPython(
        "import sys, uuid\n"
        "for line in sys.stdin.read().split():\n"
        "    print('{' + str(uuid.UUID(bytes_le=bytes.fromhex(line))).upper() + '}')\n",
        input);
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(guids.size())) << "python3 did not answer";
    for (size_t i = 0; i < guids.size(); ++i) {
        EXPECT_EQ(GuidToWide(guids[i]), QString::fromLatin1(lines[int(i)]));
        TGuid back;
        // Lower-casing checks that parsing accepts either case and restores the exact bytes.
        ASSERT_TRUE(ParseGuidText(QString::fromLatin1(lines[int(i)]).toLower(), back));
        EXPECT_EQ(back, guids[i]);
    }
}

TEST(GuidText, CreateGuidGivesRandomVersion4Guids)
{
    TGuid a, b;
    CreateGuid(a);
    CreateGuid(b);
    EXPECT_NE(a, b);
    const QString text = GuidToWide(a);
    // '{', eight digits, '-', four digits and '-' take indexes 0 to 14, so index 15 is the first
    // digit of the third group; index 20 starts the fourth group, whose first digit holds the
    // variant.
    EXPECT_EQ(text[15], u'4');                                   // version
    EXPECT_TRUE(QString("89AB").contains(text[20])) << text.toStdString();  // variant
}
