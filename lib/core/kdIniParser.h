#pragma once
// Reading ini text into the item tree (kdIniStorage), line by line through
// the line parser, which picks the text's coding by its byte-order mark.
//
// A line is classified by its first non-blank character (blanks are space
// and TAB): none - a blank line; ";" - a comment; "=" - kept as text; "[" - a
// section header when a "]" follows, else kept as text; otherwise a word up
// to the first blank or "=": followed by "=" it makes an ident; "object" (or
// a keyword the object-kind hook accepts) opens an object block, "end"
// closes the innermost one. Anything else is reported (code 2) and kept as
// text, so no line read is lost when the tree is written back.

#include "kdIniStorage.h"
#include "kdParser.h"

#include <functional>

// Codes given to the error handler.
enum TIniErrorCode : int {
    iecEndWithoutObject = 0,  // an "end" with no open object (kept as text)
    iecObjectNotClosed = 1,   // an object still open at the end of the text (kept)
    iecUnknownLine = 2,       // a line of none of the forms (kept as text)
};

// Raised by an error handler to stop the parse; the parse then fails.
class EIniParseError : public TCommonException {
public:
    explicit EIniParseError(int code) : FCode(code) {}
    KD_CLASS(EIniParseError)
    int Code() const { return FCode; }

private:
    int FCode;
};

// (code, offset of the line's first character, 0-based line number)
using TIniErrorProc = std::function<void(int code, int64_t lineOffset, int32_t lineNumber)>;
// Keyword -> opens an object block.
using TIniObjectKindProc = std::function<bool(const QString& keyword)>;

enum class TIniLineKind : uint8_t {
    Blank,
    Comment,
    Text,        // "=" first, or "[" without a "]" after the name
    Section,
    Ident,
    ObjectBegin,
    ObjectEnd,
    Unknown,
};

// Where the parts of one line lie (0-based positions in the line).
struct TIniLineInfo {
    TIniLineKind Kind = TIniLineKind::Unknown;
    int32_t CommentPos = 0;   // Comment: the ";"
    int32_t NameStart = 0;    // Section, Ident, ObjectBegin
    int32_t NameLength = 0;
    int32_t ValueStart = 0;   // Ident: the line's length when the value is empty
    int32_t WordStart = 0;    // Ident, ObjectBegin, ObjectEnd, Unknown: the first word
    int32_t WordLength = 0;
    int32_t TypeStart = 0;    // ObjectBegin
    int32_t Indent = 0;       // ObjectBegin: leading characters below code 33
    bool Extra = false;       // ObjectBegin by a keyword the hook accepted
};

TIniLineInfo ClassifyIniLine(QStringView line, const TIniObjectKindProc& objectKind = {});

class TIniParser : public TTextParser {
public:
    KD_CLASS(TIniParser)
    // Object blocks nest at most this deep; a deeper header is a line of none
    // of the forms (code 2, kept as text), so the tree stays shallow enough to
    // walk recursively whatever the file holds.
    static constexpr int32_t MaxObjectDepth = 256;

    using TTextParser::TTextParser;

    void SetErrorHandler(TIniErrorProc handler) { FOnError = std::move(handler); }
    void SetObjectKindHook(TIniObjectKindProc hook) { FObjectKind = std::move(hook); }

    // Appends the text's lines to target. False when an EIniParseError ended
    // the parse (its code in FailCode); any other exception passes on.
    bool Parse(TIniStorage& target);
    int FailCode() const { return FFailCode; }

private:
    void Report(int code);

    TIniErrorProc FOnError;
    TIniObjectKindProc FObjectKind;
    int FFailCode = -1;
    bool FInHandler = false;
};
