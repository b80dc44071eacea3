/*
 * Tests the number-to-text helpers, the memory compare and copy helpers, and method-pointer
 * equality. It also tests the byte bit-count helpers against <bit>, and bounds checks on byte
 * strings.
 */
#include "wpTypes.h"

#include "kdBitUtils.h"
#include "kdByteString.h"
#include "wpExceptions.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>

TEST(IntegerText, Hex)
{
    struct Case {
        int64_t value;
        int digits;
        const char* text;
    };
    // Int64ToHexW pads with zeros up to digits but never cuts, and zero or negative digits mean no
    // padding. Negatives print as their unsigned 64-bit pattern, so -1 with 4 digits still gives
    // sixteen F's.
    const Case cases[] = {
        {0xAB, 4, "00AB"},
        {0x12345, 2, "12345"},  // never cut
        {0, 0, "0"},
        {0, -3, "0"},
        {0, 8, "00000000"},
        {0x7FFFFFFFFFFFFFFF, 0, "7FFFFFFFFFFFFFFF"},
        {-1, 4, "FFFFFFFFFFFFFFFF"},  // as unsigned 64 bits
        {INT64_MIN, 20, "00008000000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Int64ToHexW(c.value, c.digits), QString(c.text)) << c.text;
}

TEST(IntegerText, Decimal)
{
    EXPECT_EQ(IntToWideStr(0), "0");
    EXPECT_EQ(IntToWideStr(-42), "-42");
    EXPECT_EQ(IntToWideStr(1234567890123), "1234567890123");
    EXPECT_EQ(IntToWideStr(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(IntToWideStr(INT64_MAX), "9223372036854775807");
}

TEST(MemoryHelpers, CompareCopyAndMethods)
{
    const char a[] = "abcdef", b[] = "abcxef";
    // Only the first n bytes are compared: "abcdef" and "abcxef" first differ at index 3, so n = 3
    // matches and n = 4 does not. A count of 0, or -1 even with nullptr, counts as equal.
    EXPECT_TRUE(CompareMem(a, b, 3));
    EXPECT_FALSE(CompareMem(a, b, 4));
    EXPECT_TRUE(CompareMem(a, b, 0));
    EXPECT_TRUE(CompareMem(a, nullptr, -1));

    const char16_t buffer[] = u"Hello, world";
    // The arguments are a start and a length: start 7 and length 5 give "world". A zero or
    // negative length gives an empty string.
    EXPECT_EQ(CopyWideRange(buffer, 7, 5), "world");
    EXPECT_EQ(CopyWideRange(buffer, 0, 0), QString());
    EXPECT_EQ(CopyWideRange(buffer, 0, -2), QString());

    int objectA = 0, objectB = 0;
    const TMethodPointer m1{&objectA, reinterpret_cast<const void*>(&CompareMem)};
    const TMethodPointer m2{&objectA, reinterpret_cast<const void*>(&CompareMem)};
    const TMethodPointer otherObject{&objectB, m1.Code};
    const TMethodPointer otherCode{&objectA, reinterpret_cast<const void*>(&CopyWideRange)};
    // Two method pointers are equal only when both the object and the code match.
    EXPECT_TRUE(SameMethodPointer(m1, m2));
    EXPECT_FALSE(SameMethodPointer(m1, otherObject));
    EXPECT_FALSE(SameMethodPointer(m1, otherCode));
}

TEST(BitTables, MatchTheStandardLibrary)
{
    // Builds the reference reversal by moving bit n to bit 7 - n, then checks all 256 byte values
    // against it and against std::popcount, countl_zero and countr_zero.
    for (int i = 0; i < 256; ++i) {
        const uint8_t b = uint8_t(i);
        uint8_t reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            reversed |= uint8_t(((b >> bit) & 1) << (7 - bit));
        EXPECT_EQ(ReverseBits(b), reversed) << i;
        EXPECT_EQ(SetBitCount(b), std::popcount(b)) << i;
        EXPECT_EQ(LeadingZeroBits(b), std::countl_zero(b)) << i;
        EXPECT_EQ(TrailingZeroBits(b), std::countr_zero(b)) << i;
    }
}

TEST(ByteString, LengthAndBytes)
{
    const QByteArray s("\x01\xFF", 2);
    EXPECT_EQ(ByteStringLength(s), 2);
    EXPECT_EQ(ByteStringAt(s, 1), 0xFF);
    TReportRecorder recorder;
    // Index 2 is one past the end and -1 is before the start; both throw EAbort while a
    // TReportRecorder is in scope.
    EXPECT_THROW(ByteStringAt(s, 2), EAbort);
    EXPECT_THROW(ByteStringAt(s, -1), EAbort);
}
