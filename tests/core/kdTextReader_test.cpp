#include "kdTextReader.h"

#include "kdAnsiReader.h"
#include "kdUTF8.h"
#include "wpCharConvert.h"
#include "wpExceptions.h"
#include "../common/TestUtils.h"

#include <gtest/gtest.h>

using testutil::FromUcs4;

namespace {

RefPtr<TMemoryStream> StreamOf(const QByteArray& bytes, int64_t position = 0)
{
    RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
    s->WriteBytes(bytes);
    s->SetPosition(position);
    return s;
}

// Everything the reader gives, asked for in chunks of `chunk` characters.
QString ReadAll(TTextReader& reader, int32_t chunk)
{
    QString all;
    QString buffer(chunk, QChar(u'#'));
    for (;;) {
        const int32_t n = reader.Read(buffer, 0, chunk);
        EXPECT_LE(n, chunk);
        if (n <= 0)
            return all;
        all.append(QStringView(buffer).left(n));
    }
}

QByteArray Utf16Bytes(const QString& text, bool bigEndian)
{
    QByteArray out;
    for (QChar c : text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

const QByteArray Utf8Mark("\xEF\xBB\xBF");

} // namespace

TEST(TextReaderChoice, ByMarkAtTheStreamPosition)
{
    struct Case {
        QByteArray bytes;
        int64_t position;
        const char* reader;
        QString text;
    };
    const Case cases[] = {
        {QByteArray("\xFF\xFE" "A\0", 4), 0, "TUnicodeReader", "A"},
        {QByteArray("\xFE\xFF\0A", 4), 0, "TUnicodeBEReader", "A"},
        {Utf8Mark + "A", 0, "TUTF8Reader", "A"},
        {"A", 0, "TAnsiReader", "A"},
        {"", 0, "TAnsiReader", ""},
        // Too short for a mark: read as ANSI, the bytes stay text.
        {"\xFF", 0, "TAnsiReader", QString::fromUtf8("я")},
        {"\xEF\xBB", 0, "TAnsiReader", QString::fromUtf8("п»")},
        // Marks alone: no text.
        {"\xFF\xFE", 0, "TUnicodeReader", ""},
        {"\xFE\xFF", 0, "TUnicodeBEReader", ""},
        {Utf8Mark, 0, "TUTF8Reader", ""},
        // UTF-8 without a mark is ANSI text.
        {"\xD1\x91", 0, "TAnsiReader", QString::fromUtf8("С‘")},
        // The mark is looked for where the stream stands.
        {QByteArray("xx\xFF\xFE" "B\0", 6), 2, "TUnicodeReader", "B"},
    };
    for (const Case& c : cases) {
        RefPtr<TTextReader> reader = CreateTextReader(StreamOf(c.bytes, c.position));
        ASSERT_TRUE(reader);
        EXPECT_STREQ(reader->className(), c.reader) << c.bytes.toHex().constData();
        EXPECT_EQ(ReadAll(*reader, 5), c.text) << c.bytes.toHex().constData();
    }
}

TEST(TextReaderChoice, ChainInRegistrationOrder)
{
    std::vector<std::string> names;
    for (const TReaderInfo* info = FirstTextReader(); info; info = info->Next)
        names.push_back(info->ClassName);
    EXPECT_EQ(names, (std::vector<std::string>{"TUnicodeReader", "TUnicodeBEReader", "TUTF8Reader", "TAnsiReader"}));
}

// The inputs come from Python's codecs; our readers must give back the text.
TEST(TextReaders, DecodePythonEncodings)
{
    const QString text = FromUcs4({U'С', U'ч', U'ё', U'т', U':', U' ', U'1', U',', U'5', U' ', U'₽', U'\t',
                                   U'😀', U'𝄞', U'\r', U'\n', U'é', U'∑', 0x7F, 0x80, 0x7FF, 0x800, 0xFFFD,
                                   0x10000, 0x10FFFF});
    const QByteArray out = testutil::RunPython(
        "import sys\n"
        "t = sys.stdin.buffer.read().decode('utf-8')\n"
        "print(t.encode('utf-16').hex())\n"
        "print((b'\\xfe\\xff' + t.encode('utf-16-be')).hex())\n"
        "print(t.encode('utf-8-sig').hex())\n"
        // the library's own per-unit coding: each UTF-16 unit on its own
        "u = t.encode('utf-16-le')\n"
        "units = [u[i] | (u[i+1] << 8) for i in range(0, len(u), 2)]\n"
        "print((b'\\xef\\xbb\\xbf' + b''.join(chr(x).encode('utf-8', 'surrogatepass') for x in units)).hex())\n",
        text.toUtf8());
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << "python3 did not answer";
    const char* readers[] = {"TUnicodeReader", "TUnicodeBEReader", "TUTF8Reader", "TUTF8Reader"};
    for (int i = 0; i < 4; ++i) {
        const QByteArray bytes = QByteArray::fromHex(lines[i]);
        for (int32_t chunk : {1, 3, 4096}) {
            RefPtr<TTextReader> reader = CreateTextReader(StreamOf(bytes));
            EXPECT_STREQ(reader->className(), readers[i]);
            EXPECT_EQ(ReadAll(*reader, chunk), text) << "encoding " << i << " chunk " << chunk;
        }
    }
    // What the library writes itself reads back unit for unit, lone surrogates included.
    const char16_t oddUnits[] = {u'a', 0xDC00, 0xD83D, u'b', 0xD83D, 0xDE00};
    const QString odd = QString::fromUtf16(oddUnits, 6);
    RefPtr<TTextReader> reader = CreateTextReader(StreamOf(Utf8Mark + WideToUtf8(odd)));
    EXPECT_EQ(ReadAll(*reader, 2), odd);
}

TEST(TextReaders, AnsiBytesDecodeLikePythonCp1251)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QByteArray out = testutil::RunPython(
        "print(' '.join('%04X' % ord(bytes([b]).decode('cp1251', 'replace')) for b in range(256)))\n");
    const QList<QByteArray> want = out.trimmed().split(' ');
    ASSERT_EQ(want.size(), 256) << "python3 did not answer";
    RefPtr<TTextReader> reader = CreateTextReader(StreamOf(all));
    ASSERT_STREQ(reader->className(), "TAnsiReader");
    const QString text = ReadAll(*reader, 100);
    ASSERT_EQ(text.size(), 256);
    for (int b = 0; b < 256; ++b) {
        // 0x98 has no character in 1251; the library's one table keeps it as U+0098.
        const uint32_t expected = b == 0x98 ? 0x98u : want[b].toUInt(nullptr, 16);
        EXPECT_EQ(text[b].unicode(), expected) << "byte " << b;
    }
    EXPECT_EQ(AnsiCodePage().CodePage(), 1251u);
    EXPECT_FALSE(AnsiCodePage().IsDoubleByte());
}

// Units, sequences and pairs cut by the end of the 32 KB buffer are completed
// after the refill, wherever the cut falls.
TEST(TextReaders, SequencesSplitByTheBufferRefill)
{
    QString pattern = FromUcs4({U'я', U'😀', U'a', U'€'});
    for (int shift = 0; shift < 10; ++shift) {
        QString text(shift, QChar(u'x'));
        for (int i = 0; i < 4000; ++i)
            text += pattern;
        const QByteArray inputs[] = {
            QByteArray("\xFF\xFE") + Utf16Bytes(text, false),
            QByteArray("\xFE\xFF") + Utf16Bytes(text, true),
            Utf8Mark + text.toUtf8(),        // real 4-byte sequences
            Utf8Mark + WideToUtf8(text),     // 3-byte surrogate halves
        };
        for (const QByteArray& bytes : inputs) {
            ASSERT_GT(bytes.size(), TUnicodeReader::BufferSize);
            RefPtr<TTextReader> reader = CreateTextReader(StreamOf(bytes));
            ASSERT_EQ(ReadAll(*reader, shift == 0 ? 1 : 4093), text) << "shift " << shift;
        }
    }
}

TEST(TextReaders, Utf16OddTrailingByteIsLeftOut)
{
    RefPtr<TTextReader> le = CreateTextReader(StreamOf(QByteArray("\xFF\xFE" "A\0B", 5)));
    EXPECT_EQ(ReadAll(*le, 10), "A");
    RefPtr<TTextReader> be = CreateTextReader(StreamOf(QByteArray("\xFE\xFF\0A\0", 5)));
    EXPECT_EQ(ReadAll(*be, 10), "A");
    RefPtr<TTextReader> one = CreateTextReader(StreamOf(QByteArray("\xFF\xFE" "A", 3)));
    EXPECT_EQ(ReadAll(*one, 10), "");
}

TEST(TextReaders, BadUtf8IsADataErrorWithoutABox)
{
    const QByteArray bad[] = {
        "\x80",                  // a continuation byte with no lead
        "\xC3\x41",              // a lead followed by no continuation byte
        "\xE2\x82",              // a sequence cut by the end of the text
        "\xF4\x90\x80\x80",      // 0x110000: beyond the last character
        "\xF8\x88\x80\x80\x80",  // 5-byte forms are always out of range
        "\xFC\x84\x80\x80\x80\x80",
        "\xFE",
        "\xFF",
    };
    for (const QByteArray& b : bad) {
        TReportRecorder recorder;
        RefPtr<TTextReader> reader = CreateTextReader(StreamOf(Utf8Mark + "ok" + b));
        EXPECT_THROW(ReadAll(*reader, 100), EInvalidChar) << b.toHex().constData();
        EXPECT_TRUE(recorder.Entries().empty()) << b.toHex().constData();
    }
    // The same bytes after a refill boundary fail the same way.
    RefPtr<TTextReader> reader =
        CreateTextReader(StreamOf(Utf8Mark + QByteArray(TUnicodeReader::BufferSize, 'a') + "\xC3\x41"));
    EXPECT_THROW(ReadAll(*reader, 1000), EInvalidChar);
}

TEST(TextReaders, PositionsComeBackAndBelongToTheirReader)
{
    const QString text = FromUcs4({U'😀', U'a', U'б', U'𝄞', U'c'});
    const QByteArray inputs[] = {
        Utf8Mark + text.toUtf8(),
        QByteArray("\xFF\xFE") + Utf16Bytes(text, false),
        QByteArray("\xFE\xFF") + Utf16Bytes(text, true),
    };
    for (const QByteArray& bytes : inputs) {
        RefPtr<TTextReader> reader = CreateTextReader(StreamOf(bytes));
        QString one(1, QChar());
        ASSERT_EQ(reader->Read(one, 0, 1), 1);
        EXPECT_EQ(one[0].unicode(), 0xD83D);
        // Between the halves of a pair: the low half is part of the position.
        RefPtr<TTextPosition> middle = reader->GetPosition();
        const QString rest = ReadAll(*reader, 3);
        EXPECT_EQ(rest, text.mid(1));
        reader->SetPosition(*middle);
        EXPECT_EQ(ReadAll(*reader, 1), rest);

        RefPtr<TTextReader> other = CreateTextReader(StreamOf(bytes));
        EXPECT_THROW(other->SetPosition(*middle), EIncorrectPositionValue);
    }
    RefPtr<TTextReader> ansi = CreateTextReader(StreamOf("abc"));
    RefPtr<TTextReader> utf8 = CreateTextReader(StreamOf(Utf8Mark + "abc"));
    EXPECT_THROW(ansi->SetPosition(*utf8->GetPosition()), EIncorrectPositionValue);
    EXPECT_THROW(utf8->SetPosition(*ansi->GetPosition()), EIncorrectPositionValue);
    QString two(2, QChar());
    ansi->Read(two, 0, 2);
    RefPtr<TTextPosition> p = ansi->GetPosition();
    EXPECT_EQ(ReadAll(*ansi, 10), "c");
    ansi->SetPosition(*p);
    EXPECT_EQ(ReadAll(*ansi, 10), "c");
}

namespace {

// A stream that stops moving when told to.
class TStuckStream : public TMemoryStream {
public:
    KD_CLASS(TStuckStream)
    bool Stuck = false;
    void SetPosition(int64_t position) override
    {
        if (!Stuck)
            TMemoryStream::SetPosition(position);
    }
};

} // namespace

TEST(TextReaders, FailedSeekAndBadRangeAreReported)
{
    RefPtr<TStuckStream> stream = MakeRef<TStuckStream>();
    stream->WriteBytes(Utf8Mark + "abc");
    stream->SetPosition(0);
    RefPtr<TTextReader> reader = CreateTextReader(stream);
    RefPtr<TTextPosition> start = reader->GetPosition();
    ReadAll(*reader, 10);
    stream->Stuck = true;
    EXPECT_THROW(reader->SetPosition(*start), EStreamSeekError);

    TReportRecorder recorder;
    QString target(4, QChar());
    EXPECT_THROW(reader->Read(target, 2, 3), EAbort);
    EXPECT_THROW(reader->Read(target, -1, 1), EAbort);
    EXPECT_TRUE(recorder.Contains("kdTextReader, line: 527"));
}

// A double-byte page (lead bytes 81-9F) built the way the system page is:
// from the lead-byte ranges and a conversion of each byte sequence.
TEST(AnsiReader, DoubleBytePageTakesTheTrailAcrossARefill)
{
    RefPtr<TAnsiCodePage> page = MakeRef<TAnsiCodePage>(
        932u, std::vector<TAnsiCodePage::TByteRange>{{0x81, 0x9F}}, [](const QByteArray& bytes) {
            const uint8_t lead = uint8_t(bytes[0]);
            if (bytes.size() == 1)
                return lead < 0x80 ? QString(QChar(lead)) : QString();
            return QString(QChar(char16_t(0x4E00 + (lead - 0x81) * 256 + uint8_t(bytes[1]))));
        });
    EXPECT_TRUE(page->IsDoubleByte());
    EXPECT_TRUE(page->IsLeadByte(0x81));
    EXPECT_FALSE(page->IsLeadByte(0xA0));
    EXPECT_EQ(page->CharOf(0xA0), 0);  // does not convert

    // The lead byte is the last byte of the first 4096-byte buffer.
    QByteArray bytes(TAnsiReader::BufferSize - 1, 'a');
    bytes += "\x81\x41" "b\x82";
    RefPtr<TAnsiReader> reader = MakeRef<TAnsiReader>(StreamOf(bytes), page);
    const QString text = ReadAll(*reader, 1000);
    QString want(TAnsiReader::BufferSize - 1, QChar(u'a'));
    want += QChar(char16_t(0x4E41));
    want += u'b';
    want += QChar(0);  // a lead byte at the very end converts on its own
    EXPECT_EQ(text, want);
}
