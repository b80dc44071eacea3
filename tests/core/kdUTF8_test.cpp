#include "kdUTF8.h"

#include "../common/TestUtils.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using testutil::RunPython;

namespace {

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

QString Units(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s.append(QChar(u));
    return s;
}

// Decodes, returning the error message instead when it raises.
QString DecodeOrError(const QByteArray& bytes, std::string* error)
{
    error->clear();
    try {
        return Utf8ToWide(bytes, 0, int32_t(bytes.size()));
    } catch (const EInvalidUtf8& e) {
        *error = e.what();
    }
    return QString();
}

std::vector<uint32_t> VarintSamples()
{
    std::vector<uint32_t> values = {0, 1, 127, 128, 300, 16383, 16384, 2097151, 2097152, 268435455, 268435456,
                                    0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i)
        values.push_back(rng() >> (rng() % 32));
    return values;
}

} // namespace

// Protocol Buffers' varint coder is the same unsigned LEB128.
TEST(kdUTF8, VarintsMatchProtobuf)
{
    const std::vector<uint32_t> values = VarintSamples();
    QByteArray input;
    for (uint32_t v : values)
        input += QByteArray::number(v) + '\n';
    const QByteArray out = RunPython(
        "import sys\n"
        "from google.protobuf.internal import encoder, decoder\n"
        "for line in sys.stdin:\n"
        "    b = encoder._VarintBytes(int(line))\n"
        "    assert decoder._DecodeVarint(b, 0) == (int(line), len(b))\n"
        "    print(b.hex())\n",
        input);
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(values.size())) << "python3-protobuf missing? (tools/install-deps.sh)";

    EXPECT_EQ(lines[4], "ac02");  // 300
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t v = values[i];
        const QByteArray expected = QByteArray::fromHex(lines[qsizetype(i)]);
        uint8_t buffer[MaxVarintSize];
        const int n = EncodeVarint(v, buffer);
        ASSERT_EQ(QByteArray(reinterpret_cast<char*>(buffer), n), expected) << v;
        EXPECT_EQ(VarintSize(v), n) << v;

        RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
        WriteVarint(*s, v);
        EXPECT_EQ(s->Bytes(), expected) << v;
        s->SetPosition(0);

        const uint8_t* p = buffer;
        int32_t decoded = -1;
        if (v <= 0x7FFFFFFF) {
            EXPECT_EQ(ReadVarint(*s), int32_t(v));
            EXPECT_EQ(DecodeVarint(p, buffer + n, decoded), TVarintStatus::Ok);
            EXPECT_EQ(decoded, int32_t(v));
            EXPECT_EQ(p, buffer + n);
        } else {
            // No length or count of ours is that large: a hostile RL of 2^32-1
            // must not turn into -1.
            EXPECT_THROW(ReadVarint(*s), EInvalidVarint);
            EXPECT_EQ(DecodeVarint(p, buffer + n, decoded), TVarintStatus::TooLarge);
            EXPECT_EQ(p, buffer);
        }
    }
}

TEST(kdUTF8, HostileVarints)
{
    struct Case {
        const char* hex;
        TVarintStatus status;
        int32_t value;
    } cases[] = {
        {"", TVarintStatus::Truncated, 0},
        {"80", TVarintStatus::Truncated, 0},
        {"ffffffff", TVarintStatus::Truncated, 0},
        {"ffffffff07", TVarintStatus::Ok, 0x7FFFFFFF},
        {"ffffffff0f", TVarintStatus::TooLarge, 0},
        {"ffffffff7f", TVarintStatus::TooLarge, 0},
        {"8080808000", TVarintStatus::Ok, 0},  // padded forms are still one value
        {"8080808080", TVarintStatus::TooLong, 0},
        {"808080808001", TVarintStatus::TooLong, 0},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = Hex(c.hex);
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(bytes.constData());
        const uint8_t* p = begin;
        int32_t value = -1;
        EXPECT_EQ(DecodeVarint(p, begin + bytes.size(), value), c.status) << c.hex;
        if (c.status == TVarintStatus::Ok)
            EXPECT_EQ(value, c.value) << c.hex;
        else
            EXPECT_EQ(p, begin) << c.hex;

        RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
        s->WriteBytes(bytes);
        s->SetPosition(0);
        switch (c.status) {
        case TVarintStatus::Ok: EXPECT_EQ(ReadVarint(*s), c.value) << c.hex; break;
        case TVarintStatus::Truncated: EXPECT_THROW(ReadVarint(*s), EStreamReadError) << c.hex; break;
        default: EXPECT_THROW(ReadVarint(*s), EInvalidVarint) << c.hex; break;
        }
    }
}

// Every UTF-16 unit, surrogate halves included, is coded on its own exactly as
// Python's 'surrogatepass' coder does, and comes back unchanged.
TEST(kdUTF8, EveryUnitMatchesPythonSurrogatepass)
{
    const QByteArray expected = RunPython(
        "import sys\n"
        "sys.stdout.buffer.write(b''.join(chr(u).encode('utf-8', 'surrogatepass') for u in range(0x10000)))\n");
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(RunPython("import sys; sys.stdout.buffer.write('\\ud83d'.encode('utf-8','surrogatepass'))"),
              Hex("eda0bd"));

    QString all(0x10000, Qt::Uninitialized);
    for (int u = 0; u < 0x10000; ++u)
        all[u] = QChar(char16_t(u));
    const QByteArray bytes = WideToUtf8(all);
    ASSERT_EQ(bytes, expected);
    EXPECT_EQ(Utf8SizeOf(all), bytes.size());
    EXPECT_EQ(Utf8ToWide(bytes, 0, int32_t(bytes.size())), all);

    // A character outside the BMP is two 3-byte sequences, not one 4-byte one.
    const QString grin = testutil::FromUcs4({U'😀'});
    EXPECT_EQ(WideToUtf8(grin), Hex("eda0bdedb880"));
    EXPECT_TRUE(WideToUtf8(QString()).isEmpty());
}

// Standard UTF-8 from other tools reads as the same UTF-16 Python makes of it,
// characters outside the BMP as surrogate pairs.
TEST(kdUTF8, ReadsStandardUtf8LikePython)
{
    const QByteArray utf8 = RunPython(
        "import sys\n"
        "s = ''.join(chr(c) for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF)\n"
        "sys.stdout.buffer.write(s.encode('utf-8'))\n");
    const QByteArray utf16 = RunPython(
        "import sys\n"
        "s = ''.join(chr(c) for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF)\n"
        "sys.stdout.buffer.write(s.encode('utf-16-le'))\n");
    ASSERT_FALSE(utf8.isEmpty());
    ASSERT_FALSE(utf16.isEmpty());
    const QString expected(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
    EXPECT_EQ(Utf8ToWide(utf8, 0, int32_t(utf8.size())), expected);
}

TEST(kdUTF8, DecodeEdgeCasesAndErrors)
{
    const std::string invalid = "Invalid UTF8 Char";
    const std::string range = "Invalud Unicode Range";
    struct Case {
        const char* hex;
        QString text;       // when no error
        std::string error;  // the message otherwise
    } cases[] = {
        {"eda0bdedb880", Units({0xD83D, 0xDE00}), ""},  // our own 6-byte form
        {"f09f9880", Units({0xD83D, 0xDE00}), ""},      // a real 4-byte sequence: the same pair
        {"f48fbfbf", Units({0xDBFF, 0xDFFF}), ""},
        // Overlong forms are taken as they are; a 4-byte form of a BMP value
        // is one unit, with nothing left unfilled behind it.
        {"c080", Units({0}), ""},
        {"e08080", Units({0}), ""},
        {"f0808080", Units({0}), ""},
        {"f08fbfbf41", Units({0xFFFF, u'A'}), ""},
        {"80", QString(), invalid},              // lone continuation byte
        {"6180", QString(), invalid},
        {"bf", QString(), invalid},
        {"f8808080", QString(), invalid},        // no 5- or 6-byte leads
        {"ff", QString(), invalid},
        {"61c3", QString(), invalid},            // cut by the end of the field
        {"e282", QString(), invalid},
        {"f09f98", QString(), invalid},
        {"c341", QString(), invalid},            // bad continuation byte
        {"e2e282ac", QString(), invalid},
        {"f4908080", QString(), range},          // above 0x10FFFF
        {"f7bfbfbf", QString(), range},
        // A bad lead byte anywhere wins over a range error before it (the
        // units are counted before any is decoded); a range error before a
        // bad continuation byte is reported as such.
        {"f490808080", QString(), invalid},
        {"f4908080c341", QString(), range},
    };
    for (const Case& c : cases) {
        std::string error;
        const QString text = DecodeOrError(Hex(c.hex), &error);
        EXPECT_EQ(error, c.error) << c.hex;
        if (c.error.empty()) {
            EXPECT_EQ(text, c.text) << c.hex;
        }
    }

    // The error is a data error, not an assertion: nothing is reported.
    TReportRecorder recorder;
    EXPECT_THROW(Utf8ToWide(Hex("80"), 0, 1), EDataError);
    EXPECT_TRUE(recorder.Entries().empty());

    // Offset and count are clipped to the bytes.
    const QByteArray abc("abc");
    EXPECT_EQ(Utf8ToWide(abc, 1, 10), QStringLiteral("bc"));
    EXPECT_EQ(Utf8ToWide(abc, -5, 2), QStringLiteral("ab"));
    EXPECT_EQ(Utf8ToWide(abc, 7, 2), QString());
}

TEST(kdUTF8, BoundedWriterStopsBeforeAUnitThatDoesNotFit)
{
    const QString text = QStringLiteral("aЖ€") + testutil::FromUcs4({U'😀'});  // 1 + 2 + 3 + 3 + 3 bytes
    struct Case {
        int32_t start, position, limit;
        int32_t consumed, newPosition;
        const char* hex;  // the bytes written at the old position
    } cases[] = {
        {0, 0, 12, 5, 12, "61d096e282aceda0bdedb880"},
        {0, 0, 3, 2, 3, "61d096"},
        {0, 0, 5, 2, 3, "61d096"},
        {0, 0, 6, 3, 6, "61d096e282ac"},
        {3, 0, 5, 1, 3, "eda0bd"},  // a surrogate half is its own unit
        {1, 10, 12, 1, 12, "d096"},
        {1, 10, 11, 0, 10, ""},
        {2, 4, 4, 0, 4, ""},
        {5, 0, 12, 0, 0, ""},  // nothing left
    };
    for (const Case& c : cases) {
        QByteArray buffer(16, '\x55');
        int32_t position = c.position;
        EXPECT_EQ(WideToUtf8Bounded(text, c.start, buffer.data(), position, c.limit), c.consumed) << c.start << c.limit;
        EXPECT_EQ(position, c.newPosition) << c.start << c.limit;
        const QByteArray written = Hex(c.hex);
        EXPECT_EQ(buffer.mid(c.position, written.size()), written) << c.start << c.limit;
        EXPECT_EQ(buffer.count('\x55'), 16 - written.size()) << "wrote past its bytes";
    }

    // Chunked through a small buffer the way the ini saver does it, the bytes
    // are those of the whole text.
    QString longText;
    for (int i = 0; i < 500; ++i)
        longText += QStringLiteral("Расход %1 €; ").arg(i) + testutil::FromUcs4({U'😀'});
    QByteArray out;
    char buffer[7];
    for (int32_t start = 0; start < longText.size();) {
        int32_t position = 0;
        const int32_t n = WideToUtf8Bounded(longText, start, buffer, position, sizeof buffer);
        ASSERT_GT(n, 0);
        out.append(buffer, position);
        start += n;
    }
    EXPECT_EQ(out, WideToUtf8(longText));
}
