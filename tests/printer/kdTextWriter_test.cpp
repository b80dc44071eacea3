// The printer's text writers against Python's codecs: the marks, the
// encodings across buffer flushes, line breaks, bad surrogates and short writes.

#include "kdTextWriter.h"

#include "kdIniInterfaces.h"

#include "../common/TestUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A memory stream that takes at most Limit bytes per write and notes every write.
class TNotingStream : public TMemoryStream {
public:
    KD_CLASS(TNotingStream)
    int32_t Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override
    {
        // The requested count is noted before any clamping, so Writes shows the sizes the writer
        // asked for, not what the stream took.
        Writes.push_back(count);
        // Each call stores at most Limit bytes and returns the base stream's result, so a writer
        // sees a short write whenever count exceeds Limit.
        return TMemoryStream::Write(buffer, lastIndex, count < Limit ? count : Limit, offset);
    }
    // INT32_MAX means no clamping; only a test that lowers it gets short writes.
    int32_t Limit = INT32_MAX;
    std::vector<int32_t> Writes;
};

QByteArray Bytes(TMemoryStream& stream)
{
    return stream.Bytes();
}

// Text of every width: ASCII, Cyrillic (2 bytes), CJK (3), pairs (4), so
// that sequences fall across each flush boundary somewhere.
QString MixedText(int repeats)
{
    // In UTF-8 these 11 code points take 1+2+3+4+1+2+4+3+1+2+3 = 26 bytes, and in UTF-16 they take
    // 13 units, also 26 bytes, so without the extra 'x' each repeat would land on the same byte
    // offsets.
    const QString piece = testutil::FromUcs4({U'a', U'Ж', U'中', U'😀', U'b', U'ё', U'𐍈', U'€', U'Z', U'я', U'字'});
    QString text;
    for (int i = 0; i < repeats; ++i) {
        text += piece;
        // For i = 0, 7, 14 … an 'x' is added, so 9000 repeats gain 1286 of them: 234000 + 1286 =
        // 235286 bytes of UTF-8.
        if (i % 7 == 0)
            text += u'x';  // shifts the pattern against the buffer
    }
    return text;
}

TEST(TextWriters, Utf8AcrossFlushesMatchesPython)
{
    const QString text = MixedText(9000);  // some 200 KB
    RefPtr<TNotingStream> stream = MakeRef<TNotingStream>();
    {
        RefPtr<TUTF8Writer> writer = MakeRef<TUTF8Writer>(stream);
        // With lbCRLF the text is followed by "\r\n", and lbNone adds nothing after "конец",
        // matching the Python line below.
        writer->WriteText(text, lbCRLF);
        writer->WriteText(u"конец"_qs, lbNone);
        writer->Flush();
    }
    const QByteArray expected = testutil::RunPython(
        "import sys\ns=sys.stdin.buffer.read().decode('utf-8')\n"
        "sys.stdout.buffer.write(b'\\xef\\xbb\\xbf'+s.encode('utf-8')+b'\\r\\n'+'\\u043a\\u043e\\u043d\\u0435\\u0446'.encode('utf-8'))\n",
        text.toUtf8());
    // An empty result means Python did not run, so it is reported apart from a byte mismatch.
    ASSERT_FALSE(expected.isEmpty());
    // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print two buffers of some 235 KB.
    EXPECT_TRUE(Bytes(*stream) == expected);
    // About 235300 bytes over 32768-byte flushes comes to 8 writes.
    ASSERT_GT(stream->Writes.size(), 5u);
    for (size_t i = 0; i + 1 < stream->Writes.size(); ++i) {
        // Every write but the last is a flush of a full buffer; the lower bound allows a flush up
        // to 5 bytes short of 32768.
        EXPECT_GT(stream->Writes[i], 32762) << "a full buffer each time";
        EXPECT_LE(stream->Writes[i], 32768);
    }
}

TEST(TextWriters, Utf16MatchesPython)
{
    const QString text = MixedText(3000);
    RefPtr<TNotingStream> stream = MakeRef<TNotingStream>();
    {
        RefPtr<TUnicodeWriter> writer = MakeRef<TUnicodeWriter>(stream);
        // lbLF adds one "\n" after the text, encoded as two bytes like every other unit.
        writer->WriteText(text, lbLF);
        // Freeing the writer writes what is left.
    }
    const QByteArray expected = testutil::RunPython(
        "import sys\ns=sys.stdin.buffer.read().decode('utf-8')\n"
        "sys.stdout.buffer.write(b'\\xff\\xfe'+(s+'\\n').encode('utf-16-le'))\n",
        text.toUtf8());
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(Bytes(*stream), expected);
    // The 78862 bytes (mark, 78858 of text, "\n") go out as 32768, 32768 and a last 13326, so only
    // the last write may be short.
    for (size_t i = 0; i + 1 < stream->Writes.size(); ++i)
        EXPECT_EQ(stream->Writes[i], 32768);
}

TEST(TextWriters, LineBreaksAndTheMarkWhereverTheStreamStands)
{
    struct {
        int kind;
        const char* utf8;
        const char* utf16;
    } breaks[] = {
        {lbLF, "\n", "\n\0"},
        {lbCR, "\r", "\r\0"},
        {lbLFCR, "\n\r", "\n\0\r\0"},
        {lbCRLF, "\r\n", "\r\0\n\0"},
        {lbNone, "", ""},
    };
    for (const auto& b : breaks) {
        SCOPED_TRACE(b.kind);
        RefPtr<TMemoryStream> stream = MakeRef<TMemoryStream>();
        stream->WriteAnsi("abc");  // the mark comes all the same
        {
            RefPtr<TUTF8Writer> writer = MakeRef<TUTF8Writer>(stream);
            // The break passed with the text and the separate WriteLineBreak each write one break,
            // so the expected bytes carry it twice.
            writer->WriteText(u"я"_qs, b.kind);
            writer->WriteLineBreak(b.kind);
            // Detach still leaves the pending bytes in the stream, as the check below shows.
            writer->Detach();
        }
        const QByteArray brk(b.utf8);
        EXPECT_EQ(Bytes(*stream), QByteArray("abc\xEF\xBB\xBF\xD1\x8F") + brk + brk);

        RefPtr<TMemoryStream> wide = MakeRef<TMemoryStream>();
        wide->WriteAnsi("ab");
        {
            RefPtr<TUnicodeWriter> writer = MakeRef<TUnicodeWriter>(wide);
            writer->WriteText(u"я"_qs, b.kind);
        }
        // The length must be given because the UTF-16 literals contain zero bytes: 0 for lbNone, 4
        // for the two-character breaks, 2 otherwise.
        const int length = b.kind == lbNone ? 0 : b.kind >= lbLFCR ? 4 : 2;
        // 0x4F 0x04 is я (U+044F) in little-endian order, after the mark "\xFF\xFE" written at
        // position 2.
        EXPECT_EQ(Bytes(*wide), QByteArray("ab\xFF\xFE\x4F\x04", 6) + QByteArray(b.utf16, length));
    }
    RefPtr<TMemoryStream> stream = MakeRef<TMemoryStream>();
    {
        RefPtr<TUTF8Writer> writer = MakeRef<TUTF8Writer>(stream);
        // With no text and no break kind given, EndLine still writes the mark, then "\r\n".
        writer->EndLine();
    }
    EXPECT_EQ(Bytes(*stream), QByteArray("\xEF\xBB\xBF\r\n"));

    // The library's own saver, by contrast, marks only a stream at position 0.
    RefPtr<TMemoryStream> saved = MakeRef<TMemoryStream>();
    saved->WriteAnsi("abc");
    {
        // With the IniFiles policy at position 3 there is no mark, and WriteLine ends the line
        // with "\r\n".
        RefPtr<TTextSaver> saver = MakeRef<TTextSaver>(saved, TTextSaverPolicy::IniFiles());
        saver->WriteLine(u"я");
        saver->Flush();
    }
    EXPECT_EQ(Bytes(*saved), QByteArray("abc\xD1\x8F\r\n"));
}

TEST(TextWriters, SurrogatesAlone)
{
    struct {
        QString text;
        QByteArray bytes;  // after the mark; empty: EInvalidChar
    } cases[] = {
        {testutil::FromUcs4({U'😀'}), "\xF0\x9F\x98\x80"},
        {QString(QChar(0xD83D)), "\xED\xA0\xBD"},                   // a high surrogate at the end
        {QString(QChar(0xDE00)) + u'a', "\xED\xB8\x80" "a"},        // a lone low surrogate
        {QString(QChar(0xD83D)) + u'A', QByteArray()},             // high, then no low
        {QString(QChar(0xD83D)) + QChar(0xD83D), QByteArray()},
    };
    for (const auto& c : cases) {
        RefPtr<TMemoryStream> stream = MakeRef<TMemoryStream>();
        RefPtr<TUTF8Writer> writer = MakeRef<TUTF8Writer>(stream);
        if (c.bytes.isEmpty()) {
            // The error is raised by WriteText itself, before any Flush.
            EXPECT_THROW(writer->WriteText(c.text, lbNone), EInvalidChar);
            continue;
        }
        writer->WriteText(c.text, lbNone);
        writer->Flush();
        // Lone halves are written as three-byte sequences, the same bytes Python gives with
        // surrogatepass.
        EXPECT_EQ(Bytes(*stream), QByteArray("\xEF\xBB\xBF") + c.bytes);
    }
    // The lone halves as Python writes them with surrogatepass.
    EXPECT_EQ(testutil::RunPython("import sys\nsys.stdout.buffer.write('\\ud83d'.encode('utf-8','surrogatepass'))"),
              QByteArray("\xED\xA0\xBD"));
}

TEST(TextWriters, ShortWritesRaiseButNeverFromTheDestructor)
{
    RefPtr<TNotingStream> stream = MakeRef<TNotingStream>();
    // With Limit 2, every write of more than two bytes comes back short.
    stream->Limit = 2;
    {
        RefPtr<TUTF8Writer> writer = MakeRef<TUTF8Writer>(stream);
        writer->WriteText(u"Успех"_qs, lbCRLF);
        // "Успех" plus "\r\n" is far more than two bytes, so the first flush fails.
        EXPECT_THROW(writer->Flush(), EStreamWriteError);
        writer->WriteText(u"ещё"_qs, lbNone);
        // Released with bytes pending on a stream that fails: no exception.
    }
    // Exactly two attempts: the failing Flush and the one made on release. The release swallows
    // its failure.
    EXPECT_EQ(stream->Writes.size(), 2u);
    RefPtr<TUnicodeWriter> wide = MakeRef<TUnicodeWriter>(stream);
    wide->WriteText(u"ok"_qs, lbNone);
    // Detach, unlike release, lets the write error through.
    EXPECT_THROW(wide->Detach(), EStreamWriteError);
}

TEST(TextWriters, LongFormsOfTheOldScheme)
{
    struct {
        uint32_t cp;
        QByteArray bytes;
    } cases[] = {
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        {0x200000, "\xF8\x88\x80\x80\x80"},
        {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
        {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
    };
    for (const auto& c : cases) {
        // Six bytes hold the longest form, the one for 31-bit values.
        uint8_t out[6];
        // Returns the number of bytes used. For 0x200000 it gives F8, then 0x80 | (0x200000 >> 18
        // & 0x3F) = 0x88, then three 0x80 bytes.
        const int n = EncodeUtf8CodePoint(c.cp, out);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), n), c.bytes) << std::hex << c.cp;
    }
}

} // namespace
