#pragma once
// Line parsers: TStringParser splits a text held in memory into lines;
// TTextParser reads the text from a stream through the reader its
// byte-order mark selects (kdTextReader), 4096 characters at a time.
//
// A line ends at LF, CR, LF CR or CR LF; CR CR and LF LF are two breaks with
// an empty line between. The text after the last break is the last line, so a
// text that ends with a break has no empty line after it ("a\r\n" is one
// line), and an empty text has no lines at all.
//
// The scanning helpers look at one line; a character set is a test on one
// character. Positions are 0-based.

#include "kdTextReader.h"

#include <QString>
#include <QStringView>

#include <cstdint>

enum TLineBreak : uint8_t {
    lbLF = 0,
    lbCR = 1,
    lbLFCR = 2,
    lbCRLF = 3,
    lbEndOfText = 4,
};

using TCharSet = bool (*)(QChar c);

// Space and TAB: the blanks of the ini files.
inline bool IsBlankChar(QChar c)
{
    return c.unicode() == u' ' || c.unicode() == u'\t';
}

class TStringParser : public TRefObject {
public:
    KD_CLASS(TStringParser)

    TStringParser() = default;
    explicit TStringParser(const QString& text);

    // Replaces the text; the next First starts on it.
    void SetText(const QString& text);

    // Back to the start of the text, then Next. False when there is no line.
    bool First();
    // The next line; false at the end of the text.
    bool Next();

    const QString& Line() const { return FLine; }
    int32_t LineLength() const { return int32_t(FLine.size()); }
    // 0-based.
    int32_t LineNumber() const { return FLineNumber; }
    // Offset of the line's first character in the text, in characters.
    int64_t LineOffset() const { return FLineOffset; }
    TLineBreak LineBreak() const { return FLineBreak; }

    // Over the current line, from `from` on (clamped to the line):
    // the first position whose character is not in the set (LineLength when none);
    int32_t SkipChars(int32_t from, TCharSet set) const { return SkipChars(FLine, from, set); }
    // the first position whose character is in the set (-1 when none);
    int32_t FindChar(int32_t from, TCharSet set) const { return FindChar(FLine, from, set); }
    // backwards from `from`: the last position not in the set (-1 when none);
    int32_t SkipCharsBack(int32_t from, TCharSet set) const { return SkipCharsBack(FLine, from, set); }
    // backwards from `from`: the last position in the set (-1 when none).
    int32_t FindCharBack(int32_t from, TCharSet set) const { return FindCharBack(FLine, from, set); }

    static int32_t SkipChars(QStringView text, int32_t from, TCharSet set);
    static int32_t FindChar(QStringView text, int32_t from, TCharSet set);
    static int32_t SkipCharsBack(QStringView text, int32_t from, TCharSet set);
    static int32_t FindCharBack(QStringView text, int32_t from, TCharSet set);

protected:
    // Makes more text available: FBuffer[FBufferPos, FBufferLength) holds
    // at least one character afterwards. False at the end of the text.
    virtual bool Fill();
    // Back to the start of the text.
    virtual void Rewind();

    QString FBuffer;
    int32_t FBufferPos = 0;
    int32_t FBufferLength = 0;
    int64_t FBufferOffset = 0;  // text offset of FBuffer[0]

private:
    bool Available() { return FBufferPos < FBufferLength || Fill(); }

    QString FLine;
    int32_t FLineNumber = -1;
    int64_t FLineOffset = 0;
    TLineBreak FLineBreak = lbEndOfText;
};

class TTextParser : public TStringParser {
public:
    KD_CLASS(TTextParser)
    static constexpr int32_t TextBufferSize = 4096;

    // No text until a stream is given.
    TTextParser() = default;
    // Reads the stream from its position; the parser keeps the stream.
    explicit TTextParser(RefPtr<TStream> stream);

    // Replaces the text source (nil: no text).
    void SetStream(RefPtr<TStream> stream);
    TTextReader* Reader() const { return FReader.get(); }

    void Dispose() override;

protected:
    bool Fill() override;
    void Rewind() override;

private:
    RefPtr<TTextReader> FReader;
    RefPtr<TTextPosition> FStart;  // just after the mark
};
