#include "kdParser.h"

#include "kdUTF8.h"
#include "../common/TestUtils.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct TLine {
    QString text;
    int kind;
    int64_t offset;
    bool operator==(const TLine& o) const { return text == o.text && kind == o.kind && offset == o.offset; }
};

void PrintTo(const TLine& l, std::ostream* os)
{
    *os << '"' << l.text.toStdString() << "\"/" << l.kind << "@" << l.offset;
}

std::vector<TLine> Lines(TStringParser& parser)
{
    std::vector<TLine> lines;
    for (bool ok = parser.First(); ok; ok = parser.Next()) {
        EXPECT_EQ(parser.LineNumber(), int(lines.size()));
        EXPECT_EQ(parser.LineLength(), parser.Line().size());
        lines.push_back({parser.Line(), parser.LineBreak(), parser.LineOffset()});
    }
    EXPECT_FALSE(parser.Next());  // stays at the end
    return lines;
}

RefPtr<TMemoryStream> StreamOf(const QByteArray& bytes)
{
    RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
    s->WriteBytes(bytes);
    s->SetPosition(0);
    return s;
}

const QByteArray Utf8Mark("\xEF\xBB\xBF");

} // namespace

// The rule every round trip of the ini files depends on: a final break ends
// the last line and starts none.
TEST(LineSplitting, BreakKindsAndTheLastLine)
{
    struct Case {
        const char* text;
        std::vector<TLine> lines;
    };
    const Case cases[] = {
        {"a=1\r\n", {{"a=1", lbCRLF, 0}}},
        {"a=1\r\n\r\n", {{"a=1", lbCRLF, 0}, {"", lbCRLF, 5}}},
        {"", {}},
        {"A", {{"A", lbEndOfText, 0}}},
        {"A\n\rB", {{"A", lbLFCR, 0}, {"B", lbEndOfText, 3}}},
        {"A\r\rB", {{"A", lbCR, 0}, {"", lbCR, 2}, {"B", lbEndOfText, 3}}},
        {"A\n\nB", {{"A", lbLF, 0}, {"", lbLF, 2}, {"B", lbEndOfText, 3}}},
        {"A\n\r\nB", {{"A", lbLFCR, 0}, {"", lbLF, 3}, {"B", lbEndOfText, 4}}},
        {"A\r\n\rB", {{"A", lbCRLF, 0}, {"", lbCR, 3}, {"B", lbEndOfText, 4}}},
        {"\n", {{"", lbLF, 0}}},
        {"\r", {{"", lbCR, 0}}},
        {"\n\r", {{"", lbLFCR, 0}}},
        {"\r\n\r\n\r", {{"", lbCRLF, 0}, {"", lbCRLF, 2}, {"", lbCR, 4}}},
        {" x = 1 \ty\n", {{" x = 1 \ty", lbLF, 0}}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        RefPtr<TStringParser> inMemory = MakeRef<TStringParser>(text);
        EXPECT_EQ(Lines(*inMemory), c.lines) << '"' << c.text << '"';
        // The same through the stream readers, with and without a mark.
        for (const QByteArray& bytes : {text.toLatin1(), Utf8Mark + text.toLatin1()}) {
            RefPtr<TTextParser> parser = MakeRef<TTextParser>(StreamOf(bytes));
            EXPECT_EQ(Lines(*parser), c.lines) << '"' << c.text << '"';
        }
    }
}

TEST(LineSplitting, MarkOnlyFilesHaveNoLines)
{
    for (const QByteArray& bytes : {Utf8Mark, QByteArray("\xFF\xFE"), QByteArray("\xFE\xFF"), QByteArray()}) {
        RefPtr<TTextParser> parser = MakeRef<TTextParser>(StreamOf(bytes));
        EXPECT_FALSE(parser->First()) << bytes.toHex().constData();
        EXPECT_FALSE(parser->Next());
    }
    RefPtr<TTextParser> none = MakeRef<TTextParser>();
    EXPECT_FALSE(none->First());
}

// Long random texts full of breaks, read through the 4096-character text
// buffer and the readers' byte buffers, split exactly like the same text in
// memory: breaks cut by a refill stay one break.
TEST(LineSplitting, StreamedTextSplitsLikeTheTextInMemory)
{
    std::mt19937 rng(7);
    const char16_t alphabet[] = {u'a', u'\r', u'\n', u'=', u' ', u'я', 0xD83D, 0xDE00};
    for (int round = 0; round < 6; ++round) {
        QString text;
        const int length = 20000 + int(rng() % 60000);
        for (int i = 0; i < length; ++i) {
            // Long runs without breaks now and then, so lines span refills.
            const int pick = (i / 3000) % 2 ? 0 : int(rng() % 8);
            text += QChar(alphabet[pick]);
        }
        // A CR LF astride the first 4096-character refill.
        text[TTextParser::TextBufferSize - 1] = u'\r';
        text[TTextParser::TextBufferSize] = u'\n';
        RefPtr<TStringParser> reference = MakeRef<TStringParser>(text);
        const std::vector<TLine> want = Lines(*reference);
        RefPtr<TTextParser> parser = MakeRef<TTextParser>(StreamOf(Utf8Mark + WideToUtf8(text)));
        EXPECT_EQ(Lines(*parser), want) << "round " << round;
        // First starts again from the top.
        ASSERT_TRUE(parser->First());
        EXPECT_EQ(parser->Line(), want[0].text);
    }
}

TEST(LineScanning, SetsAreTestsOnOneCharacter)
{
    const QString line = QStringLiteral(" \tkey \t= value \t");
    // Forward: first not blank / first blank; backward: last not blank / last blank.
    EXPECT_EQ(TStringParser::SkipChars(line, 0, IsBlankChar), 2);
    EXPECT_EQ(TStringParser::SkipChars(line, 2, IsBlankChar), 2);
    EXPECT_EQ(TStringParser::SkipChars(line, 5, IsBlankChar), 7);
    EXPECT_EQ(TStringParser::FindChar(line, 2, IsBlankChar), 5);
    EXPECT_EQ(TStringParser::SkipCharsBack(line, line.size() - 1, IsBlankChar), 13);
    EXPECT_EQ(TStringParser::FindCharBack(line, 13, IsBlankChar), 8);
    // Nothing found, and positions outside the line.
    const QString word = QStringLiteral("word");
    EXPECT_EQ(TStringParser::SkipChars(word, 0, [](QChar c) { return c.isLetter(); }), 4);
    EXPECT_EQ(TStringParser::FindChar(word, 0, IsBlankChar), -1);
    EXPECT_EQ(TStringParser::SkipCharsBack(word, 3, [](QChar c) { return c.isLetter(); }), -1);
    EXPECT_EQ(TStringParser::FindCharBack(word, 100, IsBlankChar), -1);
    EXPECT_EQ(TStringParser::SkipChars(word, 100, IsBlankChar), 4);
    EXPECT_EQ(TStringParser::FindChar(word, -5, [](QChar c) { return c == u'w'; }), 0);
    EXPECT_EQ(TStringParser::FindCharBack(word, 100, [](QChar c) { return c == u'd'; }), 3);
    EXPECT_EQ(TStringParser::SkipChars(QString(), 0, IsBlankChar), 0);

    // The member forms work on the current line.
    RefPtr<TStringParser> parser = MakeRef<TStringParser>(QStringLiteral("x\n  y  "));
    ASSERT_TRUE(parser->First());
    ASSERT_TRUE(parser->Next());
    EXPECT_EQ(parser->SkipChars(0, IsBlankChar), 2);
    EXPECT_EQ(parser->SkipCharsBack(parser->LineLength() - 1, IsBlankChar), 2);
}
