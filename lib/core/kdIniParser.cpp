/*
 * Splits ini text into typed line items and builds the item tree from them. ClassifyIniLine finds
 * each line's kind and the positions of its name, value, type and indent. TIniParser::Parse walks
 * the lines from TTextParser, turns each kind into an item and keeps a stack of open objects so
 * that "end" returns to the enclosing collection. Problems go to an optional handler through
 * Report. A handler that throws EIniParseError stops the parse, and Parse then returns false.
 */
#include "kdIniParser.h"

#include <vector>

namespace {

// ASCII letters in any case: the keywords are plain ASCII words.
bool SameWord(QStringView word, const char* keyword)
{
    // Only ASCII upper-case letters are folded, so the keyword must be given in lower case: "END"
    // matches "end", but "ending" fails the final length check.
    qsizetype i = 0;
    for (; keyword[i]; ++i) {
        if (i >= word.size())
            return false;
        char16_t c = word[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != char16_t(keyword[i]))
            return false;
    }
    return i == word.size();
}

bool IsColon(QChar c)
{
    return c.unicode() == u':';
}

bool IsCloseBracket(QChar c)
{
    return c.unicode() == u']';
}

} // namespace

TIniLineInfo ClassifyIniLine(QStringView line, const TIniObjectKindProc& objectKind)
{
    TIniLineInfo info;
    const int32_t n = int32_t(line.size());
    const int32_t first = TStringParser::SkipChars(line, 0, IsBlankChar);
    if (first >= n) {
        info.Kind = TIniLineKind::Blank;
        return info;
    }
    const char16_t c = line[first].unicode();
    if (c == u';') {
        info.Kind = TIniLineKind::Comment;
        info.CommentPos = first;
        return info;
    }
    if (c == u'=') {
        info.Kind = TIniLineKind::Text;
        return info;
    }
    if (c == u'[') {
        const int32_t start = TStringParser::SkipChars(line, first + 1, IsBlankChar);
        // The first "]" after the name closes it, and anything after that bracket is ignored.
        const int32_t close = start < n ? TStringParser::FindChar(line, start, IsCloseBracket) : -1;
        if (close < 0) {
            info.Kind = TIniLineKind::Text;  // written back unchanged
            return info;
        }
        // For "[ Main ]" the name runs from 2 to 6, giving length 4. The max keeps the length at 0
        // for "[]" or "[ ]".
        const int32_t end = std::max(TStringParser::SkipCharsBack(line, close - 1, IsBlankChar) + 1, start);
        info.Kind = TIniLineKind::Section;
        info.NameStart = start;
        info.NameLength = end - start;
        return info;
    }

    // A word up to the first blank or "=".
    int32_t wordEnd = first;
    while (wordEnd < n && !IsBlankChar(line[wordEnd]) && line[wordEnd].unicode() != u'=')
        ++wordEnd;
    info.WordStart = first;
    info.WordLength = wordEnd - first;
    // For "Key = v" the word ends at 3 and next is 4, the "=". ValueStart then skips the blank
    // after it to 6; for "Key=" it becomes the line's length.
    const int32_t next = TStringParser::SkipChars(line, wordEnd, IsBlankChar);
    if (next < n && line[next].unicode() == u'=') {
        info.Kind = TIniLineKind::Ident;
        info.NameStart = first;
        info.NameLength = wordEnd - first;
        info.ValueStart = TStringParser::SkipChars(line, next + 1, IsBlankChar);
        return info;
    }

    const QStringView word = line.mid(first, wordEnd - first);
    // "end" and "object" are tested before the hook, so the hook cannot turn "end" into an opener
    // and is never asked about "object".
    if (SameWord(word, "end")) {
        info.Kind = TIniLineKind::ObjectEnd;
        return info;
    }
    const bool isObject = SameWord(word, "object");
    if (!isObject && !(objectKind && objectKind(word.toString()))) {
        info.Kind = TIniLineKind::Unknown;
        return info;
    }
    info.Kind = TIniLineKind::ObjectBegin;
    info.Extra = !isObject;
    // Unlike first, which skips only blanks, the indent counts every leading character below code
    // 33.
    int32_t indent = 0;
    while (indent < n && line[indent].unicode() < 33)
        ++indent;
    info.Indent = indent;
    // The last colon on the line splits name and type. For "object Foo: TBar" the colon is at 10,
    // the name runs from 7 to 9 and TypeStart is 12.
    const int32_t colon = TStringParser::FindCharBack(line, n - 1, IsColon);
    if (colon >= wordEnd) {
        const int32_t nameStart = TStringParser::SkipChars(line, wordEnd, IsBlankChar);
        const int32_t nameEnd = TStringParser::SkipCharsBack(line, colon - 1, IsBlankChar) + 1;
        info.NameStart = std::min(nameStart, colon);
        info.NameLength = std::max(nameEnd - info.NameStart, 0);
        info.TypeStart = TStringParser::SkipChars(line, colon + 1, IsBlankChar);
    } else {
        info.NameStart = wordEnd;
        info.NameLength = 0;
        info.TypeStart = next;
    }
    return info;
}

// ---------------------------------------------------------------------------
// TIniParser

void TIniParser::Report(int code)
{
    if (!FOnError)
        return;
    // Stays set when the handler raises: Parse then knows where the error came from.
    FInHandler = true;
    // The reported line is the one being handled, so a handler can point at it.
    FOnError(code, LineOffset(), LineNumber());
    FInHandler = false;
}

bool TIniParser::Parse(TIniStorage& target)
{
    struct TOpenObject {
        TIniCollection* previous;
        TIniObject* object;
    };
    // Each entry saves the collection that was current before an object opened, so that its "end"
    // can restore it.
    std::vector<TOpenObject> open;
    TIniCollection* current = &target;
    FFailCode = -1;
    FInHandler = false;
    try {
        for (bool ok = First(); ok; ok = Next()) {
            const QString& line = Line();
            TIniLineInfo info = ClassifyIniLine(line, FObjectKind);
            // Past MaxObjectDepth a header is treated as an unknown line: it is reported with code
            // 2 and kept as text.
            if (info.Kind == TIniLineKind::ObjectBegin && int32_t(open.size()) >= MaxObjectDepth)
                info.Kind = TIniLineKind::Unknown;
            switch (info.Kind) {
            case TIniLineKind::Blank:
                // AddItem takes the collection's own reference, so the temporary RefPtr can end
                // here while the item lives on in the tree.
                current->AddItem(MakeRef<TIniEmptyLine>(line).get());
                break;
            case TIniLineKind::Comment:
                current->AddItem(MakeRef<TIniComment>(line, info.CommentPos).get());
                break;
            case TIniLineKind::Text:
                current->AddItem(MakeRef<TIniTextLine>(line).get());
                break;
            case TIniLineKind::Section: {
                RefPtr<TIniSection> section = MakeRef<TIniSection>(line, info.NameStart, info.NameLength);
                // Sections belong to the root, also when read inside an object.
                target.AddItem(section.get());
                current = section.get();
                break;
            }
            case TIniLineKind::Ident:
                current->AddItem(MakeRef<TIniIdent>(line, info.NameStart, info.NameLength, info.ValueStart).get());
                break;
            case TIniLineKind::ObjectBegin: {
                RefPtr<TIniObject> object;
                if (info.Extra)
                    object = MakeRef<TIniExtraObject>(line, line.mid(info.WordStart, info.WordLength), info.NameStart,
                                                      info.NameLength, info.TypeStart, info.Indent);
                else
                    object = MakeRef<TIniObject>(line, info.NameStart, info.NameLength, info.TypeStart, info.Indent);
                current->AddItem(object.get());
                // The object's items go into it until its matching "end" line.
                open.push_back({current, object.get()});
                current = object.get();
                break;
            }
            case TIniLineKind::ObjectEnd:
                if (open.empty()) {
                    Report(iecEndWithoutObject);
                    current->AddItem(MakeRef<TIniTextLine>(line).get());
                } else {
                    // The "end" line belongs to the object it closes.
                    open.back().object->AddItem(MakeRef<TIniTextLine>(line).get());
                    current = open.back().previous;
                    open.pop_back();
                }
                break;
            case TIniLineKind::Unknown:
                Report(iecUnknownLine);
                current->AddItem(MakeRef<TIniTextLine>(line).get());
                break;
            }
        }
        // Objects left open keep every line read so far. This is only reported; it does not fail
        // the parse.
        if (!open.empty())
            Report(iecObjectNotClosed);
        return true;
    } catch (const EIniParseError& e) {
        FFailCode = e.Code();
        // Reported with its code, unless the handler raised it itself.
        if (!FInHandler && FOnError) {
            try {
                // Any exception from this second call is swallowed, so Parse still returns false
                // with FFailCode set.
                FOnError(e.Code(), LineOffset(), LineNumber());
            } catch (...) {
            }
        }
        FInHandler = false;
        return false;
    }
}
