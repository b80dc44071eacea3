/*
 * Splits text into lines, which callers walk with First and then Next. TStringParser keeps the
 * whole text in one buffer, and its Fill reports that nothing more comes. TTextParser runs the
 * same Next loop but refills the buffer from a text reader in TextBufferSize pieces. FBufferOffset
 * counts the characters held by earlier buffers, so FLineOffset stays an offset into the whole
 * text. Next takes LF, CR, CRLF and LFCR as one break each and records which one ended the line.
 * The static Skip and Find helpers scan a view forward or back with a character-set predicate and
 * clamp out-of-range starts.
 */
#include "kdParser.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TStringParser

TStringParser::TStringParser(const QString& text)
{
    SetText(text);
}

void TStringParser::SetText(const QString& text)
{
    FBuffer = text;
    // Only the first INT32_MAX characters of a longer text are parsed.
    FBufferLength = int32_t(std::min<qsizetype>(text.size(), INT32_MAX));
    FBufferPos = 0;
    FBufferOffset = 0;
    FLine.clear();
    FLineNumber = -1;
    FLineOffset = 0;
    FLineBreak = lbEndOfText;
}

bool TStringParser::Fill()
{
    return false;  // the whole text is in the buffer
}

void TStringParser::Rewind()
{
    FBufferPos = 0;
    FBufferOffset = 0;
}

bool TStringParser::First()
{
    Rewind();
    FLineNumber = -1;
    return Next();
}

bool TStringParser::Next()
{
    if (!Available()) {
        FLine.clear();
        FLineBreak = lbEndOfText;
        return false;
    }
    ++FLineNumber;
    // The line's start counted from the beginning of the whole text, across earlier buffers.
    FLineOffset = FBufferOffset + FBufferPos;
    // A line may cross buffers: the first piece replaces the previous line, and each piece after a
    // refill is appended.
    for (bool firstPiece = true;; firstPiece = false) {
        const char16_t* text = reinterpret_cast<const char16_t*>(FBuffer.constData());
        int32_t i = FBufferPos;
        while (i < FBufferLength && text[i] != u'\n' && text[i] != u'\r')
            ++i;
        // Most lines lie in one buffer: one allocation of the right size.
        const QStringView piece(text + FBufferPos, i - FBufferPos);
        if (firstPiece)
            FLine = piece.toString();
        else
            FLine.append(piece);
        if (i < FBufferLength) {
            const char16_t c = text[i];
            FBufferPos = i + 1;
            // The other break character right after belongs to the same break;
            // it may come only with the next buffer.
            const char16_t other = c == u'\n' ? u'\r' : u'\n';
            // Example: in "a\r\nb" the CR at 1 is followed by LF, so the position moves to 3 with
            // lbCRLF; "a\n\nb" yields two lbLF lines, because a second LF is not the other
            // character.
            if (Available() && FBuffer.at(FBufferPos).unicode() == other) {
                ++FBufferPos;
                FLineBreak = c == u'\n' ? lbLFCR : lbCRLF;
            } else {
                FLineBreak = c == u'\n' ? lbLF : lbCR;
            }
            return true;
        }
        // No break before the end: for "a\nb" the line "b" ends with lbEndOfText, and the next
        // call returns false.
        FBufferPos = FBufferLength;
        if (!Fill()) {
            FLineBreak = lbEndOfText;
            return true;
        }
    }
}

int32_t TStringParser::SkipChars(QStringView text, int32_t from, TCharSet set)
{
    const int32_t n = int32_t(text.size());
    int32_t i = std::max(from, 0);
    while (i < n && set(text[i]))
        ++i;
    // Returns n when every character from the start matches the set.
    return std::min(i, n);
}

int32_t TStringParser::FindChar(QStringView text, int32_t from, TCharSet set)
{
    const int32_t n = int32_t(text.size());
    for (int32_t i = std::max(from, 0); i < n; ++i)
        if (set(text[i]))
            return i;
    return -1;
}

int32_t TStringParser::SkipCharsBack(QStringView text, int32_t from, TCharSet set)
{
    // A start past the end begins at the last character; -1 means every character back to index 0
    // matched.
    int32_t i = std::min<int32_t>(from, int32_t(text.size()) - 1);
    while (i >= 0 && set(text[i]))
        --i;
    return i;
}

int32_t TStringParser::FindCharBack(QStringView text, int32_t from, TCharSet set)
{
    for (int32_t i = std::min<int32_t>(from, int32_t(text.size()) - 1); i >= 0; --i)
        if (set(text[i]))
            return i;
    return -1;
}

// ---------------------------------------------------------------------------
// TTextParser

TTextParser::TTextParser(RefPtr<TStream> stream)
{
    SetStream(std::move(stream));
}

void TTextParser::SetStream(RefPtr<TStream> stream)
{
    FReader = nullptr;
    FStart = nullptr;
    // Resets the buffer and the line state before any new stream is read.
    SetText(QString());
    if (!stream)
        return;
    FReader = CreateTextReader(std::move(stream));
    KD_ASSERT(FReader, "No text reader takes the stream");
    // First later seeks back to this position, not to the stream's beginning.
    FStart = FReader->GetPosition();
}

bool TTextParser::Fill()
{
    if (!FReader)
        return false;
    // The finished buffer's length moves into the offset before its characters are replaced.
    FBufferOffset += FBufferLength;
    FBufferPos = 0;
    FBufferLength = 0;
    if (FBuffer.size() != TextBufferSize)
        FBuffer.resize(TextBufferSize);
    FBufferLength = FReader->Read(FBuffer, 0, TextBufferSize);
    // A read of no characters means the reader is exhausted.
    return FBufferLength > 0;
}

void TTextParser::Rewind()
{
    FBufferPos = 0;
    FBufferLength = 0;
    FBufferOffset = 0;
    if (FReader)
        FReader->SetPosition(*FStart);
}

void TTextParser::Dispose()
{
    FStart = nullptr;
    FReader = nullptr;
    TStringParser::Dispose();
}
