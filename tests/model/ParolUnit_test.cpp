#include "CRCunit.h"
#include "ModelTestUnits.h"
#include "ParolUnit.h"

#include "../common/TestUtils.h"

#include <gtest/gtest.h>

using testutil::FromUcs4;
using testutil::RunPython;

namespace {

class ParolTest : public ::testing::Test {
protected:
    TModelUnits FUnits;
};

} // namespace

TEST_F(ParolTest, Crc32CheckValue)
{
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32("", 0), 0u);
    // Running the register in pieces gives the same value; a nil buffer is no data.
    uint32_t crc = CRC32Update(0xFFFFFFFFu, "1234", 4);
    crc = CRC32Update(crc, nullptr, 100);
    crc = CRC32Update(crc, "56789", 5);
    EXPECT_EQ(~crc, 0xCBF43926u);
}

// The digest covers the first N bytes of the UTF-16LE text, N its number of
// units; the oracle is Python's zlib.crc32 over exactly those bytes.
TEST_F(ParolTest, DigestMatchesZlibOverFirstHalfOfBytes)
{
    const QStringList passwords = {
        "", "a", "ab", "abc", "secret1", "пароль", "Пароль123", "ж", "6", QString(300, u'x'),
        FromUcs4({0x1F600, u'x'}), FromUcs4({u'a', 0x10437, 0x10437}), "tab\there", "два слова",
    };
    QByteArray input;
    for (const QString& p : passwords) {
        for (QChar c : p)
            input += QByteArray::number(c.unicode()) + ' ';
        input += '\n';
    }
    const QByteArray out = RunPython(R"(
import sys, zlib
for line in sys.stdin:
    units = [int(u) for u in line.split()]
    b = b''.join(u.to_bytes(2, 'little') for u in units)
    print(zlib.crc32(b[:len(b) // 2]))
)", input);
    const QList<QByteArray> expected = out.split('\n');
    ASSERT_GE(expected.size(), passwords.size());
    for (qsizetype i = 0; i < passwords.size(); ++i)
        EXPECT_EQ(ParolClass().PasswordDigest(passwords[i]), QString::fromLatin1(expected[i]))
            << passwords[i].toStdString();
}

TEST_F(ParolTest, DigestPropertiesOfTheFileFormat)
{
    const TParolClass& parol = ParolClass();
    EXPECT_EQ(parol.PasswordDigest(QString()), "0");
    // Only the first half of the bytes counts.
    EXPECT_EQ(parol.PasswordDigest("abcdef"), parol.PasswordDigest("abcxyz"));
    EXPECT_NE(parol.PasswordDigest("abcdef"), parol.PasswordDigest("abdxyz"));
    // One character: its low byte only (U+0436 and U+0036).
    EXPECT_EQ(parol.PasswordDigest("ж"), parol.PasswordDigest("6"));
    // Decimal without leading zeros, up to 4294967295.
    for (const char* p : {"a", "zz", "пароль", "1234567890"}) {
        const QString d = parol.PasswordDigest(p);
        EXPECT_FALSE(d.startsWith(u'0')) << p;
        EXPECT_LE(d.toULongLong(), 4294967295ull) << p;
    }
}
