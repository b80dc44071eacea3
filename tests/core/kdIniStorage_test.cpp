/*
 * Tests the ini storage from end to end. It loads bytes in several codings into a TIniFile, sorts
 * lines by kind, reads and writes values, edits the tree of sections, idents and object blocks,
 * and saves back as UTF-8 with the mark and CR LF. StreamOf, Load and Save move bytes through
 * memory streams, and Saved builds the expected save of LF text. Some tests swap the disk API
 * through TFaultyDisk and TApiGuard to make open, read, write and rename fail. Others run git or
 * python3, so those programs must be on the path.
 */
#include "kdIniFile.h"

#include "kdUTF8.h"
#include "wpExceptions.h"
#include "wpFileUtils.h"
#include "../common/FaultyDisk.h"
#include "../common/TestUtils.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

using testutil::TFaultyDisk;

using testutil::Entries;
using testutil::ReadText;
using testutil::TApiGuard;
using testutil::WriteText;

namespace {

// The three bytes of the UTF-8 byte order mark; every save checked here is expected to start with
// them.
const QByteArray Mark("\xEF\xBB\xBF");

RefPtr<TMemoryStream> StreamOf(const QByteArray& bytes)
{
    RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
    s->WriteBytes(bytes);
    // Rewinds so a load reads from the first byte; without it the stream would be read from its
    // end and look empty.
    s->SetPosition(0);
    return s;
}

RefPtr<TIniFile> Load(const QByteArray& bytes)
{
    RefPtr<TIniFile> ini = TIniFile::Create();
    // EXPECT rather than ASSERT, so a failed load is reported with its input bytes and the test
    // goes on with whatever the storage holds.
    EXPECT_TRUE(ini->LoadFromStream(StreamOf(bytes))) << bytes.toStdString();
    return ini;
}

QByteArray Save(TIniFile& ini)
{
    // A failed save is reported, but the bytes written so far are still returned for comparison.
    RefPtr<TMemoryStream> out = MakeRef<TMemoryStream>();
    EXPECT_TRUE(ini.SaveToStream(out));
    return out->Bytes();
}

// What a save of text read with LF line ends must give.
QByteArray Saved(QByteArray lf)
{
    // lf is taken by value because replace changes it in place; for example "a=1\n" gives the mark
    // followed by "a=1\r\n".
    return Mark + lf.replace("\n", "\r\n");
}

// One call of the error handler: the code it got and the line it named, compared as a pair so
// vectors of calls can be checked with EXPECT_EQ.
struct TReported {
    int code;
    int32_t line;
    bool operator==(const TReported& o) const { return code == o.code && line == o.line; }
};

// gtest finds PrintTo by argument lookup and uses it to show TReported values in failure messages.
void PrintTo(const TReported& r, std::ostream* os)
{
    *os << "code " << r.code << " line " << r.line;
}

// Returns git's exit code, or -1 when the process does not finish within 30 seconds, which is also
// what a git that cannot start gives.
int RunGit(const QStringList& args)
{
    QProcess git;
    git.start("git", args);
    if (!git.waitForFinished(30000))
        return -1;
    return git.exitCode();
}

} // namespace

// Every line read is written back as read: only the line ends and the mark
// change, and a second save is byte-identical.
TEST(IniRoundTrip, KeepsEveryLineAndReachesAFixedPoint)
{
    // Mixes every line kind: root idents before any section, blank and comment lines, idents with
    // odd spacing, lines the parser does not understand, two sections that differ only in case, a
    // nested object block closed by end, and an object still open when the file ends.
    const QByteArray fixture =
        "; leading comment\n"
        "root=1\n"
        "\n"
        "[Main]\n"
        "a = 1\n"
        "b=2\n"
        "\tkey = v\t\n"
        "  spaced   =   value with  spaces  \n"
        "empty=\n"
        "NameCols=a;b;c;\n"
        "eq=x=y\n"
        "  ;indented comment\n"
        ";\n"
        "=starts with equals\n"
        "[ unclosed header\n"
        "this line is not understood\n"
        "two words = no ident\n"
        "x\n"
        "end\n"
        "   \n"
        "[main]\n"
        "A=dup1\n"
        "a=dup2\n"
        "object Form1: TForm\n"
        "  Caption = Hello\n"
        "  object Button1: TButton\n"
        "    Left = 8\n"
        "  end\n"
        "end\n"
        "[Other]\n"
        "k=v\n"
        "object Open: TPanel\n"
        "  x=1\n";
    RefPtr<TIniFile> ini = TIniFile::Create();
    std::vector<TReported> reported;
    // Records each report; the handler must get this storage as its file argument.
    ini->SetErrorHandler([&](TIniFile& file, int code, int64_t, int32_t line) {
        EXPECT_EQ(&file, ini.get());
        reported.push_back({code, line});
    });
    ASSERT_TRUE(ini->LoadFromStream(StreamOf(fixture)));
    // Not understood (kept), "end" without an object (kept), an object left open (kept).
    EXPECT_EQ(reported, (std::vector<TReported>{{2, 15}, {2, 16}, {2, 17}, {0, 18}, {1, 32}}));

    // The first save must be the fixture with CR LF and the mark, and reloading and saving it
    // again must give the same bytes, so a second round changes nothing.
    const QByteArray first = Save(*ini);
    EXPECT_EQ(first, Saved(fixture));
    EXPECT_EQ(Save(*Load(first)), first);

    // The last of equal sections and idents is the one read, in any case.
    EXPECT_EQ(ini->ReadString("MAIN", "a", "-"), "dup2");
    EXPECT_EQ(ini->ReadString("main", "b", "-"), "-");  // b is in the first [Main]
    // Three sections: [Main], [main] and [Other] stay separate even though lookup ignores case,
    // and root lines belong to no section.
    EXPECT_EQ(ini->SectionCount(), 3);
    TIniSection* main = ini->FindSection("Main");
    ASSERT_TRUE(main);
    // FindSection gives the later of the two equal names, and its header is kept exactly as
    // written.
    EXPECT_EQ(main->Header(), "[main]");

    // Object blocks keep their structure; new idents in them are indented.
    TIniObject* form = main->FirstObject();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->Name(), u"Form1");
    EXPECT_EQ(form->TypeName(), u"TForm");
    TIniObject* button = form->FirstObject();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->Indent(), 2);
    EXPECT_EQ(main->NextObject(form), nullptr);
    // The first call creates Top inside the button block, and the second finds that same ident and
    // sets its value.
    ASSERT_TRUE(button->GetOrCreateIdent("Top"));
    button->GetOrCreateIdent("Top")->SetValue(u"16");
    QByteArray changed = fixture;
    // The new line goes right after the block's last ident, at four spaces, two deeper than the
    // block's own indent of 2, written without blanks around the equals sign.
    changed.replace("    Left = 8\n", "    Left = 8\n    Top=16\n");
    EXPECT_EQ(Save(*ini), Saved(changed));
}

TEST(IniRoundTrip, EveryInputCodingSavesAsUtf8WithMarkAndCrLf)
{
    // Cyrillic for every coding; a character outside the BMP for the Unicode ones.
    const QString ansiText = QString::fromUtf8("[Счета]\nимя = Кошелёк №1\n; комментарий\n");
    const QString wideText = ansiText + QString::fromUtf8("знак=😀\n");
    // Python gets both texts on stdin joined by a NUL character. It prints seven hex lines: the
    // inputs as cp1251, as UTF-16 with its mark, as big-endian UTF-16 with an explicit mark, as
    // UTF-8 with mark, and as UTF-8 with mark and CR LF. Then it prints the two expected saves.
    // The helper ours encodes each UTF-16 unit on its own, so the emoji becomes two three-byte
    // surrogate encodings rather than one four-byte sequence.
    const QByteArray out = testutil::RunPython(
        "import sys\n"
        "a, w = sys.stdin.buffer.read().decode('utf-8').split('\\0')\n"
        "print(a.encode('cp1251').hex())\n"
        "print(w.encode('utf-16').hex())\n"
        "print((b'\\xfe\\xff' + w.encode('utf-16-be')).hex())\n"
        "print(w.encode('utf-8-sig').hex())\n"
        "print(w.replace('\\n', '\\r\\n').encode('utf-8-sig').hex())\n"
        // what we must write: each UTF-16 unit on its own, CR LF, the mark
        "def ours(t):\n"
        "    u = t.replace('\\n', '\\r\\n').encode('utf-16-le')\n"
        "    units = [u[i] | (u[i+1] << 8) for i in range(0, len(u), 2)]\n"
        "    return b'\\xef\\xbb\\xbf' + b''.join(chr(x).encode('utf-8', 'surrogatepass') for x in units)\n"
        "print(ours(a).hex())\n"
        "print(ours(w).hex())\n",
        (ansiText + QChar(0) + wideText).toUtf8());
    const QList<QByteArray> lines = out.trimmed().split('\n');
    // Anything other than seven lines means python3 did not run or failed.
    ASSERT_EQ(lines.size(), 7) << "python3 did not answer";
    const QByteArray ansiWant = QByteArray::fromHex(lines[5]);
    const QByteArray wideWant = QByteArray::fromHex(lines[6]);
    // The cp1251 input has no mark and holds no emoji, since cp1251 cannot encode one, so it has
    // its own expected save.
    EXPECT_EQ(Save(*Load(QByteArray::fromHex(lines[0]))), ansiWant);
    for (int i = 1; i <= 4; ++i) {
        RefPtr<TIniFile> ini = Load(QByteArray::fromHex(lines[i]));
        EXPECT_EQ(Save(*ini), wideWant) << "input " << i;
        // Section and ident lookup ignores case for Cyrillic letters too.
        EXPECT_EQ(ini->ReadString(QString::fromUtf8("счета"), QString::fromUtf8("ИМЯ"), ""),
                  QString::fromUtf8("Кошелёк №1"));
    }
}

TEST(IniLines, Classification)
{
    struct Case {
        const char* line;
        TIniLineKind kind;
        // Name and rest are only compared for the kinds that have them.
        const char* name;   // section, ident or object name
        const char* rest;   // ident value, object type
        int indent;
    };
    using K = TIniLineKind;
    // Trailing blanks stay in a value, as in "v \t". An ident name with an inner blank is Unknown,
    // while a section name may hold one. "objectx" is Unknown because the keyword must stand
    // alone. "end=" and "object=" are idents. An object name runs to the last colon, so "a: b: c"
    // has name "a: b" and type "c". The indent counts the leading spaces.
    const Case cases[] = {
        {"", K::Blank, "", "", 0},
        {" \t ", K::Blank, "", "", 0},
        {";", K::Comment, "", "", 0},
        {"x", K::Unknown, "", "", 0},
        {"a b=1", K::Unknown, "", "", 0},       // a name with a blank inside
        {"a=", K::Ident, "a", "", 0},            // the empty value
        {"a = 1", K::Ident, "a", "1", 0},
        {"\tkey\t=\t v \t", K::Ident, "key", "v \t", 0},
        {"k=a;b=c", K::Ident, "k", "a;b=c", 0},
        {"end=1", K::Ident, "end", "1", 0},
        {"object=1", K::Ident, "object", "1", 0},
        {"=x", K::Text, "", "", 0},
        {"[", K::Text, "", "", 0},
        {"[  ", K::Text, "", "", 0},
        {"[abc", K::Text, "", "", 0},
        {"[]", K::Section, "", "", 0},
        {" [ a b ] tail", K::Section, "a b", "", 0},
        {"[a]b]", K::Section, "a", "", 0},
        {"object", K::ObjectBegin, "", "", 0},
        {"Object A : B", K::ObjectBegin, "A", "B", 0},
        {"OBJECT x", K::ObjectBegin, "", "x", 0},
        {"  object a: b: c", K::ObjectBegin, "a: b", "c", 2},
        {"objectx", K::Unknown, "", "", 0},
        {"END", K::ObjectEnd, "", "", 0},
        {"  end  ", K::ObjectEnd, "", "", 0},
    };
    for (const Case& c : cases) {
        const QString line = QString::fromLatin1(c.line);
        const TIniLineInfo info = ClassifyIniLine(line);
        EXPECT_EQ(int(info.Kind), int(c.kind)) << c.line;
        // With a different kind, the position fields mean nothing for the expected case, so only
        // the kind failure is reported.
        if (info.Kind != c.kind)
            continue;
        if (c.kind == K::Section || c.kind == K::Ident || c.kind == K::ObjectBegin) {
            EXPECT_EQ(line.mid(info.NameStart, info.NameLength), c.name) << c.line;
        }
        if (c.kind == K::Ident) {
            // ValueStart runs to the end of the line, so the expected rest keeps trailing blanks.
            EXPECT_EQ(line.mid(info.ValueStart), c.rest) << c.line;
        }
        if (c.kind == K::ObjectBegin) {
            EXPECT_EQ(line.mid(info.TypeStart), c.rest) << c.line;
            EXPECT_EQ(info.Indent, c.indent) << c.line;
        }
    }
}

TEST(IniValues, WriteStringReplacesOnlyTheValue)
{
    struct Case {
        const char* line;
        const char* after;
    };
    const Case cases[] = {
        {"a = 1", "a = 2"},
        {"a=1", "a=2"},
        {"a =", "a =2"},
        {"a = ", "a = 2"},
        {"\tA\t=  1 ; not a comment", "\tA\t=  2"},
    };
    // Everything from the value start to the end of the line is replaced. Spacing before and
    // around the equals sign is kept, while a "; …" after the value is part of the value and goes
    // with it. "S" finds "[s]" because case is ignored.
    for (const Case& c : cases) {
        RefPtr<TIniFile> ini = Load(QByteArray("[s]\n") + c.line + "\nz=0\n");
        ini->WriteString("S", "a", "2");
        EXPECT_EQ(Save(*ini), Saved(QByteArray("[s]\n") + c.after + "\nz=0\n")) << c.line;
    }
}

TEST(IniValues, IntegersAndBooleans)
{
    struct Case {
        const char* value;
        int32_t integer;  // read with the default 77
    };
    // Decimal values may have a sign and trailing blanks, but no inner blank or letter, and must
    // fit in int32. "$" and "0x" start hex, which takes up to 32 bits, so "$FFFFFFFF" wraps to -1.
    // Every failure gives back the default, 77.
    const Case cases[] = {
        {"2", 2},         {"-5", -5},     {"+7", 7},        {"12a", 77},      {"", 77},
        {"1 2", 77},      {"12  \t", 12}, {"$1F", 31},      {"0x10", 16},     {"-$10", -16},
        {"$", 77},        {"0x", 77},     {"-", 77},        {"$FFFFFFFF", -1}, {"$100000000", 77},
        {"2147483647", INT32_MAX},        {"2147483648", 77},
        {"-2147483648", INT32_MIN},       {"-2147483649", 77},
        {"99999999999999999999", 77},     {"١٢", 77},  // digits of other scripts are no digits here
    };
    for (const Case& c : cases) {
        RefPtr<TIniFile> ini = Load(Mark + "[s]\nv=" + c.value + "\n");
        EXPECT_EQ(ini->ReadInteger("s", "v", 77), c.integer) << c.value;
        // A boolean is an integer read with 1 or 0 as its default: "2" is true.
        EXPECT_EQ(ini->ReadBool("s", "v", false), c.integer == 77 ? false : c.integer != 0) << c.value;
        EXPECT_EQ(ini->ReadBool("s", "v", true), c.integer != 0) << c.value;
    }
    RefPtr<TIniFile> ini = TIniFile::Create();
    EXPECT_EQ(ini->ReadInteger("s", "missing", -3), -3);
    EXPECT_TRUE(ini->ReadBool("s", "missing", true));
    ini->WriteInteger("s", "i", INT32_MIN);
    ini->WriteBool("s", "t", true);
    ini->WriteBool("s", "f", false);
    // Booleans are written as 1 and 0, INT32_MIN is written in full, and the first section of an
    // empty storage gets no blank line before it.
    EXPECT_EQ(Save(*ini), Saved("[s]\ni=-2147483648\nt=1\nf=0\n"));
}

TEST(IniValues, ValuesStayOnTheirLine)
{
    // New idents go after the last ident of the section, and "v" is rewritten in place.
    RefPtr<TIniFile> ini = Load("[s]\nv=old\nnext=1\n");
    ini->WriteString("s", "NameCols", "a;b;c;");
    ini->WriteString("s", "eq", "k=v ; [x]");
    // Every break (CR LF, LF CR, CR, LF) becomes one space.
    ini->WriteString("s", "v", "one\r\ntwo\nthree\rfour\n\rfive\n");
    const QByteArray saved = Save(*ini);
    // Semicolons, equals signs and brackets inside a value are stored as given and read back
    // whole.
    EXPECT_EQ(saved, Saved("[s]\nv=one two three four five \nnext=1\nNameCols=a;b;c;\neq=k=v ; [x]\n"));
    RefPtr<TIniFile> again = Load(saved);
    EXPECT_EQ(again->ReadString("s", "v", ""), "one two three four five");
    EXPECT_EQ(again->ReadString("s", "next", ""), "1");
    EXPECT_EQ(again->ReadString("s", "NameCols", ""), "a;b;c;");
    EXPECT_EQ(again->ReadString("s", "eq", ""), "k=v ; [x]");
}

// A value made of TAB-separated fields: ReadString skips the blanks that
// open a value, TABs included, so empty leading fields would be lost;
// ReadTabbedString skips only spaces and keeps the rest of the line.
TEST(IniValues, TabbedValuesKeepTheirEmptyFields)
{
    const struct {
        const char* Line;
        const char* Plain;   // ReadString
        const char* Tabbed;  // ReadTabbedString
    } cases[] = {
        {"v=\t\t0\t5\tЕда\t\t\t\t", "0\t5\tЕда", "\t\t0\t5\tЕда\t\t\t\t"},
        {"v = \t\tx", "x", "\t\tx"},
        {"v=  a\tb  ", "a\tb", "a\tb  "},
        {"v=", "", ""},
        {"v=k=v\t", "k=v", "k=v\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        // For "v=  a\tb  ", ReadString drops the trailing blanks, while ReadTabbedString keeps
        // them and skips only the two leading spaces.
        RefPtr<TIniFile> ini = Load(Mark + "[s]\n" + c.Line + "\n");
        EXPECT_EQ(ini->ReadString("s", "v", "-"), QString::fromUtf8(c.Plain));
        EXPECT_EQ(ini->ReadTabbedString("s", "v", "-"), QString::fromUtf8(c.Tabbed));
    }
    RefPtr<TIniFile> ini = Load("[s]\nv=1\n");
    // A missing ident or a missing section both give the default.
    EXPECT_EQ(ini->ReadTabbedString("s", "missing", "-"), "-");
    EXPECT_EQ(ini->ReadTabbedString("t", "v", "-"), "-");
    // What WriteString stores reads back whole.
    ini->WriteString("s", "w", "\t\t\tx\t");
    EXPECT_EQ(Load(Save(*ini))->ReadTabbedString("s", "w", ""), "\t\t\tx\t");
}

TEST(IniSections, NewSectionsAndIdentsFindTheirPlace)
{
    struct Case {
        const char* before;
        const char* after;  // once s2.k = v is written
    };
    // A new section goes at the end of the file. One blank line separates it from earlier text
    // unless the file already ends with a blank line or with the section itself. A new ident goes
    // after the section's last ident line, or right after the header when the section has none.
    const Case cases[] = {
        {"", "[s2]\nk=v\n"},
        {"a=1\n", "a=1\n\n[s2]\nk=v\n"},
        {"[s]\nx=1\n\n", "[s]\nx=1\n\n[s2]\nk=v\n"},             // no second blank line
        {"[s]\nx=1\n", "[s]\nx=1\n\n[s2]\nk=v\n"},
        {"a=1\n\n[s]\nx=1\n", "a=1\n\n[s]\nx=1\n\n[s2]\nk=v\n"},  // the file's last line counts
        {"[s]\nobject o: T\n  p=1\n\n", "[s]\nobject o: T\n  p=1\n\n[s2]\nk=v\n"},
        {"[s]\n[s2]\n", "[s]\n[s2]\nk=v\n"},
        {"[s2]\n; c\n", "[s2]\nk=v\n; c\n"},                     // no ident yet: first in the section
        {"[s2]\na=1\n;c\nb=2\n\n", "[s2]\na=1\n;c\nb=2\nk=v\n\n"},  // after the last ident line
    };
    for (const Case& c : cases) {
        RefPtr<TIniFile> ini = Load(c.before);
        ini->WriteString("s2", "k", "v");
        EXPECT_EQ(Save(*ini), Saved(c.after)) << c.before;
    }
    // The separating blank line goes to the section the file ended with.
    RefPtr<TIniFile> ini = Load("[s]\nx=1\n");
    TIniSection* s = ini->FindSection("s");
    TIniSection* added = ini->GetOrCreateSection("new");
    EXPECT_EQ(added, ini->LastSection());
    EXPECT_TRUE(dynamic_cast<TIniEmptyLine*>(s->Last()));
    EXPECT_EQ(ini->GetOrCreateSection("NEW"), added);  // found, nothing added
    EXPECT_EQ(s->Count(), 2);
}

// An ident name is refused when it is empty, has blanks at its edges or inside, holds an equals
// sign or a line break, or starts with ';' or '['. A section name may be empty and may hold inner
// blanks, but no ']', edge blank or line break.
TEST(IniSections, NamesThatWouldNotReadBackAreRefused)
{
    for (const char* name : {"x", "end", "object", "a.b", "ключ"})
        EXPECT_TRUE(IsValidIdentName(QString::fromUtf8(name))) << name;
    for (const char* name : {"", " x", "x ", "my key", "a=b", ";x", "[x]", "=x", "x\ny", "x\r"})
        EXPECT_FALSE(IsValidIdentName(QString::fromUtf8(name))) << name;
    for (const char* name : {"", "a b", "Раздел"})
        EXPECT_TRUE(IsValidSectionName(QString::fromUtf8(name))) << name;
    for (const char* name : {"a]b", " a", "a ", "a\nb"})
        EXPECT_FALSE(IsValidSectionName(QString::fromUtf8(name))) << name;

    RefPtr<TIniFile> ini = TIniFile::Create();
    // GetOrCreateSection refuses a bad name by returning null, while the Write methods throw
    // EAbort and leave a report that the recorder catches.
    EXPECT_EQ(ini->GetOrCreateSection("a]b"), nullptr);
    TReportRecorder recorder;
    EXPECT_THROW(ini->WriteString("s", "my key", "v"), EAbort);
    EXPECT_TRUE(recorder.Contains("kdIniStorage, line: 983"));
    EXPECT_THROW(ini->WriteInteger("bad]", "k", 1), EAbort);
    EXPECT_TRUE(recorder.Contains("kdIniStorage, line: 1012"));
}

TEST(IniTree, RemovingAndCopyingItems)
{
    // Two sections named s and S, and two idents named a in the first one. Lookup takes the later
    // of each, so b is found in [S].
    RefPtr<TIniFile> ini = Load("top=0\n[s]\na=1\na=2\n[S]\nb=3\n");
    // Without the later duplicate, the earlier one is found again.
    TIniSection* second = ini->FindSection("s");
    EXPECT_EQ(ini->ReadString("s", "b", ""), "3");
    second->Remove();
    EXPECT_EQ(ini->ReadString("s", "a", ""), "2");
    TIniSection* first = ini->FindSection("s");
    // FindIdent gives the later "a", so removing it uncovers a=1.
    first->FindIdent("a")->Remove();
    EXPECT_EQ(ini->ReadString("s", "a", ""), "1");
    // Writing the section after both removals must not touch the removed items.
    first->WriteTo(*MakeRef<TIniSaver>(MakeRef<TMemoryStream>()));  // no dangling link left
    ini->WriteString("s", "c", "4");  // after the remaining ident
    EXPECT_EQ(Save(*ini), Saved("top=0\n[s]\na=1\nc=4\n"));

    // Root items go before the sections, whatever was added last.
    ini->AddItem(MakeRef<TIniComment>("; late", 0).get());
    EXPECT_EQ(Save(*ini), Saved("top=0\n; late\n[s]\na=1\nc=4\n"));

    RefPtr<TIniFile> copy = TIniFile::Create();
    // Assign copies the whole tree, so both storages save the same bytes and lookup in the copy
    // still ignores case.
    copy->Assign(*ini);
    EXPECT_EQ(Save(*copy), Save(*ini));
    EXPECT_EQ(copy->ReadString("S", "C", ""), "4");

    TReportRecorder recorder;
    RefPtr<TIniCollection> target = MakeRef<TIniCollection>();
    // Copying a storage into a plain collection is refused with EAbort and a "Method not
    // applicable" report.
    EXPECT_THROW(ini->CopyInto(*target), EAbort);
    EXPECT_TRUE(recorder.Contains("Method not applicable"));

    // Moving items: an item added again goes to the end; a block cannot go
    // inside itself; a section assigned to its own storage survives the Clear.
    RefPtr<TIniFile> tree = Load("[s]\nobject a: T\n  object b: U\n  end\nend\nx=1\n");
    TIniSection* s = tree->FindSection("s");
    TIniObject* a = s->FirstObject();
    TIniObject* b = a->FirstObject();
    // Adding an item to the block that already holds it moves it to the end, here after x=1, with
    // its nested block.
    s->AddItem(a);
    EXPECT_EQ(Save(*tree), Saved("[s]\nx=1\nobject a: T\n  object b: U\n  end\nend\n"));
    // Adding a to b or to a itself would put a block inside itself, and a section may only sit in
    // the root, so each of these calls throws.
    EXPECT_THROW(b->AddItem(a), EAbort);
    EXPECT_THROW(a->AddItem(a), EAbort);
    EXPECT_THROW(a->AddItem(s), EAbort);  // sections belong to the root
    // Assigning s to the storage makes s's items the root items: no section s remains, but root
    // lookup finds X.
    tree->Assign(*s);
    EXPECT_EQ(Save(*tree), Saved("x=1\nobject a: T\n  object b: U\n  end\nend\n"));
    EXPECT_EQ(tree->ReadString("s", "x", "-"), "-");
    EXPECT_EQ(tree->FindIdent("X")->Value(), u"1");

    ini->Clear();
    EXPECT_TRUE(ini->IsEmpty());
    EXPECT_EQ(ini->FindSection("s"), nullptr);
    // A cleared storage saves as the mark alone.
    EXPECT_EQ(Save(*ini), Mark);
}

TEST(IniHooks, ObjectKindsAndAStoppingErrorHandler)
{
    RefPtr<TIniFile> ini = TIniFile::Create();
    // The hook lets "inherited" open an object block like "object". "other x" is not a kind, so it
    // stays an unknown line that is kept.
    ini->SetObjectKindHook([](const QString& keyword) { return keyword == "inherited"; });
    ASSERT_TRUE(ini->LoadFromStream(StreamOf("inherited Form2: TForm2\n  a=1\nend\nother x\n")));
    auto* extra = dynamic_cast<TIniExtraObject*>(ini->FirstObject());
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->Keyword(), "inherited");
    EXPECT_EQ(extra->Name(), u"Form2");
    EXPECT_EQ(Save(*ini), Saved("inherited Form2: TForm2\n  a=1\nend\nother x\n"));

    // A handler that throws EIniParseError stops the load. The load returns false and is marked
    // Damaged, and the a=1 already read is dropped.
    ini->SetErrorHandler([](TIniFile&, int code, int64_t, int32_t) { throw EIniParseError(code); });
    EXPECT_FALSE(ini->LoadFromStream(StreamOf("a=1\nnonsense\nb=2\n")));
    EXPECT_EQ(ini->LastLoadResult(), TIniLoadResult::Damaged);
    EXPECT_TRUE(ini->IsEmpty());

    // Other exceptions of a hook do not escape a load either.
    ini->SetErrorHandler([](TIniFile&, int, int64_t, int32_t) { throw std::runtime_error("hook"); });
    EXPECT_FALSE(ini->LoadFromStream(StreamOf("nonsense\n")));
    EXPECT_TRUE(ini->IsEmpty());
}

TEST(IniHooks, DeepObjectNestingIsCutAndKept)
{
    QByteArray text;
    // Opens MaxObjectDepth + 50 blocks and closes none; each block past the depth is reported as
    // an unknown line, so there are 50 such reports, and the save still keeps every line.
    for (int i = 0; i < TIniParser::MaxObjectDepth + 50; ++i)
        text += "object o: T\n";
    text += "a=1\n";
    int unknown = 0;
    RefPtr<TIniFile> ini = TIniFile::Create();
    ini->SetErrorHandler([&](TIniFile&, int code, int64_t, int32_t) { unknown += code == iecUnknownLine; });
    ASSERT_TRUE(ini->LoadFromStream(StreamOf(text)));
    EXPECT_EQ(unknown, 50);
    EXPECT_EQ(Save(*ini), Saved(text));
}

TEST(IniFile, LoadResultsAndNoExceptions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    // CreateFromFile on a missing file gives Missing but keeps the path.
    RefPtr<TIniFile> ini = TIniFile::CreateFromFile(path);
    EXPECT_EQ(ini->LastLoadResult(), TIniLoadResult::Missing);
    EXPECT_EQ(ini->FileName(), path);  // remembered whatever the load gave

    TIniLoadResult result;
    WriteText(path, "[s]\nk=v\n");
    ASSERT_TRUE(ini->LoadFromFile(path, &result));
    EXPECT_EQ(result, TIniLoadResult::Loaded);
    EXPECT_EQ(ini->ReadString("s", "k", ""), "v");

    // A missing file in a missing folder is also Missing, and a failed LoadFromFile clears the
    // remembered name.
    EXPECT_FALSE(ini->LoadFromFile(dir.filePath("none/x.ini"), &result));
    EXPECT_EQ(result, TIniLoadResult::Missing);
    EXPECT_TRUE(ini->FileName().isEmpty());

    EXPECT_FALSE(ini->LoadFromFile(dir.path(), &result));  // a folder
    EXPECT_EQ(result, TIniLoadResult::Unreadable);

    // Bad bytes: damaged, quietly, and nothing half-read is kept.
    TReportRecorder recorder;
    // Bytes after the mark that are not valid UTF-8 make the load Damaged. The lines read before
    // them are not kept, and no report is left.
    WriteText(path, Mark + "[s]\nk=v\nbad=\xC3\x28\n");
    EXPECT_FALSE(ini->LoadFromFile(path, &result));
    EXPECT_EQ(result, TIniLoadResult::Damaged);
    EXPECT_TRUE(ini->IsEmpty());
    EXPECT_TRUE(recorder.Entries().empty());
    // A null stream is refused with false.
    EXPECT_FALSE(ini->LoadFromStream(nullptr));

    // The empty file is an empty storage.
    WriteText(path, "");
    EXPECT_TRUE(ini->LoadFromFile(path));
    EXPECT_TRUE(ini->IsEmpty());
}

namespace {

} // namespace

TEST(IniFile, UnreadableIsNotMissing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    WriteText(path, "[s]\nk=v\n");
    RefPtr<TIniFile> ini = TIniFile::Create();
    RefPtr<TFaultyDisk> api = MakeRef<TFaultyDisk>();
    // For the guard's scope, file calls go to the faulty disk. An open refused with EACCES and a
    // read failing with EIO both give Unreadable; Missing is only for a file that is absent.
    TApiGuard guard(api);
    TIniLoadResult result;
    api->OpenError = EACCES;
    EXPECT_FALSE(ini->LoadFromFile(path, &result));
    EXPECT_EQ(result, TIniLoadResult::Unreadable);
    api->OpenError = 0;
    api->ReadError = EIO;
    EXPECT_FALSE(ini->LoadFromFile(path, &result));
    EXPECT_EQ(result, TIniLoadResult::Unreadable);
    EXPECT_TRUE(ini->IsEmpty());
}

TEST(IniFile, FailedSaveLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pathbase.ini");
    const QByteArray old = Mark + "[Base]\r\nPath=/old\r\n";
    WriteText(path, old);
    RefPtr<TIniFile> ini = TIniFile::CreateFromFile(path);
    // A value of 100000 characters makes the save need more than one buffer, so a failure can
    // strike after some bytes are already out.
    ini->WriteString("Base", "Path", QString(100000, u'n'));  // more than one 32 KB buffer

    struct Case {
        const char* what;
        int64_t room;
        int renameError;
    };
    // Room caps the bytes the faulty disk accepts, and RenameError fails the rename that finishes
    // a save. In each case the save fails, the old bytes are unchanged, and the folder holds only
    // the one file.
    const Case cases[] = {
        {"disk full at once", 0, 0},
        {"disk full after the first buffer", TTextSaver::BufferSize + 10, 0},
        {"rename refused", INT64_MAX, EACCES},
    };
    for (const Case& c : cases) {
        RefPtr<TFaultyDisk> api = MakeRef<TFaultyDisk>();
        api->Room = c.room;
        api->RenameError = c.renameError;
        TApiGuard guard(api);
        EXPECT_FALSE(ini->SaveToFile(path)) << c.what;
        EXPECT_EQ(ReadText(path), old) << c.what;
        EXPECT_EQ(Entries(dir.path()), QStringList{"pathbase.ini"}) << c.what;
    }
    // Once the guard is gone the real disk is used again, and the same save succeeds.
    ASSERT_TRUE(ini->SaveToFile(path));
    RefPtr<TIniFile> again = TIniFile::CreateFromFile(path);
    EXPECT_EQ(again->ReadString("base", "path", "").size(), 100000);
    EXPECT_EQ(Entries(dir.path()), QStringList{"pathbase.ini"});
}

// A file written by git loads and saves back line for line, and git reads
// what we saved.
TEST(IniOutsideTools, GitConfigFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.ini");
    ASSERT_EQ(RunGit({"config", "--file", path, "sect.key", "v"}), 0) << "git did not run";
    ASSERT_EQ(RunGit({"config", "--file", path, "sect.other", "a b"}), 0);
    ASSERT_EQ(RunGit({"config", "--file", path, "core.bare", "false"}), 0);
    const QByteArray written = ReadText(path);
    // git writes a tab before each key and blanks around the equals sign; the load must keep both.
    ASSERT_TRUE(written.startsWith("[sect]\n\tkey = v\n")) << written.toStdString();

    RefPtr<TIniFile> ini = TIniFile::CreateFromFile(path);
    EXPECT_EQ(ini->LastLoadResult(), TIniLoadResult::Loaded);
    EXPECT_EQ(ini->ReadString("sect", "key", ""), "v");
    EXPECT_EQ(ini->ReadString("sect", "other", ""), "a b");
    ini->WriteString("sect", "key", "w");
    ASSERT_TRUE(ini->SaveToFile(path));
    QByteArray want = written;
    // After the change only the value differs from what git wrote, apart from CR LF and the mark,
    // and git must still read the new value.
    want.replace("\tkey = v", "\tkey = w");
    EXPECT_EQ(ReadText(path), Saved(want));

    QProcess git;
    git.start("git", {"config", "--file", path, "--get", "sect.key"});
    ASSERT_TRUE(git.waitForFinished(30000));
    EXPECT_EQ(git.readAllStandardOutput(), "w\n");
}

TEST(IniOutsideTools, PythonConfigparserReadsWhatWeWriteAndBack)
{
    QTemporaryDir dir;
    const QString ours = dir.filePath("ours.ini");
    RefPtr<TIniFile> ini = TIniFile::Create();
    ini->WriteString("Filter", "NameCols", "a;b;c;");
    ini->WriteString("Filter", "Expr", "x = y");
    ini->WriteString("Filter", "Text", QString::fromUtf8("Кошелёк  №1 \t"));
    ini->WriteString("Main", "Multi", "one\r\ntwo");
    ini->WriteBool("Main", "Flag", true);
    ini->WriteInteger("Main", "Count", -12);
    ASSERT_TRUE(ini->SaveToFile(ours));

    // Reads with '=' as the only delimiter, ';' as the only comment prefix and no interpolation,
    // keeps key case through optionxform, and skips the mark by reading as utf-8-sig. Each item is
    // printed as section|key|value.
    const char* dump =
        "import configparser, sys\n"
        "c = configparser.ConfigParser(interpolation=None, strict=False, delimiters=('=',),\n"
        "                              comment_prefixes=(';',))\n"
        "c.optionxform = str\n"
        "c.read(sys.argv[1], encoding='utf-8-sig')\n"
        "for s in c.sections():\n"
        "    for k, v in c.items(s):\n"
        "        sys.stdout.buffer.write(('%s|%s|%s\\n' % (s, k, v)).encode('utf-8'))\n";
    QProcess py;
    py.start("/usr/bin/python3", {"-c", dump, ours});
    ASSERT_TRUE(py.waitForFinished(30000));
    const QStringList got = QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Python strips the trailing blanks of a value, as ReadString does.
    EXPECT_EQ(got, (QStringList{"Filter|NameCols|a;b;c;", "Filter|Expr|x = y",
                                QString::fromUtf8("Filter|Text|Кошелёк  №1"), "Main|Multi|one two",
                                "Main|Flag|1", "Main|Count|-12"}));

    // configparser's own files (LF, "key = value", no mark) load and round-trip.
    const QString theirs = dir.filePath("theirs.ini");
    // configparser lowercases keys by default and writes "key = value" with LF and no mark. Lookup
    // here ignores case, so "main"/"path" still find them.
    const char* write =
        "import configparser, sys\n"
        "c = configparser.ConfigParser(interpolation=None)\n"
        "c['Main'] = {'Path': '/home/user/db', 'Count': '3'}\n"
        "c['Other'] = {'Empty': ''}\n"
        "with open(sys.argv[1], 'w') as f: c.write(f)\n";
    QProcess writer;
    writer.start("/usr/bin/python3", {"-c", write, theirs});
    ASSERT_TRUE(writer.waitForFinished(30000));
    ASSERT_EQ(writer.exitCode(), 0);
    const QByteArray theirBytes = ReadText(theirs);
    RefPtr<TIniFile> loaded = TIniFile::CreateFromFile(theirs);
    EXPECT_EQ(loaded->ReadString("main", "path", ""), "/home/user/db");
    EXPECT_EQ(loaded->ReadInteger("main", "count", 0), 3);
    EXPECT_EQ(loaded->ReadString("other", "empty", "-"), "");
    ASSERT_TRUE(loaded->SaveToFile(theirs));
    // The save must be configparser's bytes line for line, with only CR LF and the mark added.
    EXPECT_EQ(ReadText(theirs), Saved(theirBytes));
}

TEST(TextSaver, PoliciesBuffersAndShortWrites)
{
    // The units are 'a', a surrogate pair, a lone low surrogate and 'я'.
    const char16_t units[] = {u'a', 0xD83D, 0xDE00, 0xDC00, u'я'};
    const QString text = QString::fromUtf16(units, 5);

    // The ini files: each unit on its own, the mark only at position 0.
    RefPtr<TMemoryStream> out = MakeRef<TMemoryStream>();
    RefPtr<TTextSaver> saver = MakeRef<TTextSaver>(out);
    saver->WriteLine(text);
    saver->Flush();
    EXPECT_EQ(out->Bytes(), Mark + WideToUtf8(text) + "\r\n");
    // A second saver on the same stream starts at a nonzero position, so it writes no mark.
    RefPtr<TTextSaver> appending = MakeRef<TTextSaver>(out);
    appending->WriteLine(u"b");
    appending->Flush();
    EXPECT_EQ(out->Bytes(), Mark + WideToUtf8(text) + "\r\nb\r\n");

    // The table printer: real 4-byte UTF-8 for a pair, a lone half as 3 bytes,
    // and the mark wherever the stream stands.
    RefPtr<TMemoryStream> printed = MakeRef<TMemoryStream>();
    printed->WriteBytes("x");
    // The Printer policy writes the mark at any position, here after "x", and joins a surrogate
    // pair into one four-byte sequence.
    RefPtr<TTextSaver> printer = MakeRef<TTextSaver>(printed, TTextSaverPolicy::Printer());
    printer->WriteLine(text);
    printer->Flush();
    EXPECT_EQ(printed->Bytes(), "x" + Mark + "a\xF0\x9F\x98\x80\xED\xB0\x80\xD1\x8F\r\n");

    // Indentation in runs; lines longer than the buffer.
    RefPtr<TMemoryStream> big = MakeRef<TMemoryStream>();
    RefPtr<TTextSaver> bigSaver = MakeRef<TTextSaver>(big);
    // 200 spaces and a line of 100000 characters both outrun the buffer and must still come out
    // whole; BytesWritten counts the mark too.
    bigSaver->WriteSpaces(200);
    bigSaver->WriteLine(QString(100000, u'ж'));
    bigSaver->Flush();
    EXPECT_EQ(big->Bytes(), Mark + QByteArray(200, ' ') + QString(100000, u'ж').toUtf8() + "\r\n");
    EXPECT_EQ(bigSaver->BytesWritten(), big->GetSize());
    TReportRecorder recorder;
    // A negative count is refused with EAbort and a report.
    EXPECT_THROW(bigSaver->WriteSpaces(-1), EAbort);
    EXPECT_TRUE(recorder.Contains("kdIniInterfaces, line: 159"));
}

namespace {

// Takes at most Room bytes in all.
class TSmallStream : public TMemoryStream {
public:
    KD_CLASS(TSmallStream)
    int32_t Room = 10;
    int32_t Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override
    {
        const int32_t take = std::min(count, Room);
        Room -= take;
        return TMemoryStream::Write(buffer, lastIndex, take, offset);
    }
};

} // namespace

TEST(TextSaver, ShortWritesFailTheSaveWhenAsked)
{
    RefPtr<TSmallStream> lax = MakeRef<TSmallStream>();
    RefPtr<TTextSaver> saver = MakeRef<TTextSaver>(lax);
    // The default policy takes the short write without throwing, and BytesWritten counts only the
    // 10 bytes the stream took.
    saver->WriteLine(u"0123456789abcdef");
    EXPECT_NO_THROW(saver->Flush());
    EXPECT_EQ(saver->BytesWritten(), 10);

    RefPtr<TSmallStream> strict = MakeRef<TSmallStream>();
    // Under the Printer policy the same short write throws EStreamWriteError from Flush.
    RefPtr<TTextSaver> printer = MakeRef<TTextSaver>(strict, TTextSaverPolicy::Printer());
    printer->WriteLine(u"0123456789abcdef");
    EXPECT_THROW(printer->Flush(), EStreamWriteError);

    // The ini files never take a short write for success.
    RefPtr<TIniFile> ini = Load("[s]\nk=0123456789abcdef\n");
    // SaveToStream returns false on a short write, and on a null stream it also leaves a report.
    EXPECT_FALSE(ini->SaveToStream(MakeRef<TSmallStream>()));
    TReportRecorder recorder;
    EXPECT_FALSE(ini->SaveToStream(nullptr));
    EXPECT_TRUE(recorder.Contains("kdIniFile, line: 61"));
}
