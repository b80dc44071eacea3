// The printer's integer and memory helpers, where they differ from the
// library's and where they are the library's own.

#include "wpPrinterTypes.h"

#include "kdMemTable.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PrinterTypes, HexDigitsOnlyWhileTheValueLasts)
{
    struct {
        int64_t value;
        int digits;
        const char* text;
    } cases[] = {
        {0, 0, ""},  // the main program writes "0"
        {0, 2, "00"},
        {0xAB, 1, "AB"},
        {0xAB, 4, "00AB"},
        {0x1234, 2, "1234"},
        {-1, 0, "FFFFFFFFFFFFFFFF"},
        {INT64_MIN, 20, "00008000000000000000"},
        {5, -3, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Digits is a minimum, never a cut: 0x1234 with 2 gives "1234". -1 is read as unsigned
        // 64-bit, and negative digits pad nothing.
        EXPECT_EQ(vesdrin::Int64ToHexW(c.value, c.digits), QString::fromLatin1(c.text));
        EXPECT_EQ(vesdrin::Int64ToHexA(c.value, c.digits), QByteArray(c.text));
        // The library is compared only where it agrees: for 0 it gives "0".
        if (c.value != 0 && c.digits >= 0) {
            EXPECT_EQ(vesdrin::Int64ToHexW(c.value, c.digits), Int64ToHexW(c.value, c.digits))
                << "the same as the library's beyond 0";
        }
    }
    EXPECT_EQ(Int64ToHexW(0, 0), u"0");
}

TEST(PrinterTypes, IntegersNamesAndBytes)
{
    EXPECT_EQ(vesdrin::Int64ToWide(-1234567890123LL), u"-1234567890123");
    EXPECT_EQ(vesdrin::IntMax(-3, 2), 2);
    EXPECT_EQ(vesdrin::IntMin(-3, 2), -3);
    // The difference is unsigned, so INT32_MIN to INT32_MAX gives 4294967295 without signed
    // overflow.
    EXPECT_EQ(vesdrin::AbsDifference(INT32_MIN, INT32_MAX), 0xFFFFFFFFu);
    EXPECT_EQ(vesdrin::AbsDifference(7, -2), 9u);
    EXPECT_EQ(vesdrin::AbsDifference(-2, 7), 9u);

    EXPECT_EQ(vesdrin::ClassNameW(nullptr), u"");
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    EXPECT_EQ(vesdrin::ClassNameW(table.get()), u"TMemTable");

    char bytes[] = "abcdefgh";
    // The arguments run source, source offset, destination, destination offset, count: "abcde"
    // from offset 0 goes to offset 2.
    vesdrin::MoveBytes(bytes, 0, bytes, 2, 5);  // overlapping, forwards
    EXPECT_STREQ(bytes, "ababcdeh");
    // Moving "bcde" from offset 3 to offset 1 gives "abcdedeh".
    vesdrin::MoveBytes(bytes, 3, bytes, 1, 4);  // overlapping, backwards
    EXPECT_STREQ(bytes, "abcdedeh");
    // A count of 0 or a negative count leaves the bytes as they are.
    vesdrin::MoveBytes(bytes, 0, bytes, 1, 0);
    vesdrin::MoveBytes(bytes, 0, bytes, 1, -4);
    EXPECT_STREQ(bytes, "abcdedeh");
}

} // namespace
