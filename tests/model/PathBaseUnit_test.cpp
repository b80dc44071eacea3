/*
 * Checks the path unit's rules for base names and table files, using a real temporary folder where
 * files are made. It covers which base names are refused and with which message, and which names
 * still map to a folder under the data root's BASE folder. Invisible characters are judged against
 * the system's Unicode tables. Other tests cover how table paths are made or refused, and how an
 * edit in the bases grid becomes one-field rename records. TModelUnits provides the units,
 * TRecordedMessages captures what would be shown, and TFakeBaseGrid stands in for the bases list.
 */
#include "PathBaseUnit.h"

#include "ModelMessages.h"
#include "ModelTestUnits.h"
#include "ModelTexts.h"

#include "kdMemTable.h"

#include "../common/TestUtils.h"
#include "kdTextLiteral.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds a message as the recorder stores it, with the "error: " prefix and the translated text,
// so it compares directly with what FMessages.Take() returns.
QString Error(const char16_t* text)
{
    return QStringLiteral("error: ") + T(text);
}

// Members initialise in declaration order, so FUnits is built before PathBase() is called to bind
// Paths, and the recorder exists before any test body runs.
class PathBaseTest : public ::testing::Test {
protected:
    TModelUnits FUnits;
    TPathBase& Paths = PathBase();
    TRecordedMessages FMessages;
};

// The bases grid: row 0 is the title, row r shows names[r - 1].
class TFakeBaseGrid : public IBaseNameGrid {
public:
    // Rows counts the title row too, so three names give four rows, and row r shows Names[r - 1].
    explicit TFakeBaseGrid(QStringList names) : Names(std::move(names)), Rows(int(Names.size()) + 1) {}
    int RowCount() const override { return Rows; }
    // ValidateBaseName may grow or shrink the grid through this; Names is left as it is, so any
    // row added past the list reads as a blank name.
    void SetRowCount(int count) override { Rows = count; }
    QString BaseName(int row) const override
    {
        // Row 0 (the title), rows at or beyond Rows, and rows past the end of Names all read as
        // empty.
        return row >= 1 && row < Rows && row - 1 < Names.size() ? Names[row - 1] : QString();
    }
    QStringList Names;
    int Rows;
};

} // namespace

TEST_F(PathBaseTest, BaseNameRefusals)
{
    struct Case {
        QString name;
        // A nullptr error means the name is accepted.
        const char16_t* error;  // nullptr: accepted
    };
    // The length limit counts UTF-8 bytes, not characters: 255 ASCII letters pass and 256 fail;
    // 127 copies of 'ж' are 254 bytes and pass, while 128 copies are 256 bytes and fail.
    const Case cases[] = {
        {"", ModelTexts::BaseNameEmpty},
        {"   ", ModelTexts::BaseNameEmpty},
        {"\t", ModelTexts::BaseNameEmpty},
        {".", ModelTexts::BaseNameDots},
        {"..", ModelTexts::BaseNameDots},
        {"a/b", ModelTexts::BaseNameBadChars},
        {"../x", ModelTexts::BaseNameBadChars},
        {"/", ModelTexts::BaseNameBadChars},
        {"a\\b", ModelTexts::BaseNameBadChars},
        {"..\\..", ModelTexts::BaseNameBadChars},
        {"a:b", ModelTexts::BaseNameBadChars},
        {"a*b", ModelTexts::BaseNameBadChars},
        {"a?b", ModelTexts::BaseNameBadChars},
        {"a|b", ModelTexts::BaseNameBadChars},
        {"a<b", ModelTexts::BaseNameBadChars},
        {"a>b", ModelTexts::BaseNameBadChars},
        {"a\"b", ModelTexts::BaseNameBadChars},
        {"a\tb", ModelTexts::BaseNameControlChars},  // would break the "old TAB new" renames
        {"a\nb", ModelTexts::BaseNameControlChars},
        {QString("a") + QChar(0), ModelTexts::BaseNameControlChars},
        {"a\x7f", ModelTexts::BaseNameControlChars},
        {" a", ModelTexts::BaseNameOuterBlanks},
        {"a ", ModelTexts::BaseNameOuterBlanks},
        {QStringLiteral("a\u00a0"), ModelTexts::BaseNameOuterBlanks},
        {"user", ModelTexts::BaseNameReserved},
        {"USER", ModelTexts::BaseNameReserved},
        {"BaseUser", ModelTexts::BaseNameReserved},
        {"corvello.INI", ModelTexts::BaseNameReserved},
        {QString(256, u'a'), ModelTexts::BaseNameTooLong},
        {QString(128, u'ж'), ModelTexts::BaseNameTooLong},  // 256 bytes of UTF-8
        {QString(127, u'ж'), nullptr},
        {QString(255, u'a'), nullptr},
        {"Base1", nullptr},
        {"Моя база", nullptr},
        {"a..b", nullptr},
        {"users", nullptr},
        // Hidden, and the look of a restore's work folder: never a new base,
        // but a base an older version made so still has its folder.
        {".hidden", ModelTexts::BaseNameLeadingDot},
        {".Base1.unzip-01234567-89AB-CDEF-0123-456789ABCDEF", ModelTexts::BaseNameLeadingDot},
    };
    // Every case is checked through four entry points: the message, the validity flag, the folder
    // test and the folder path.
    for (const Case& c : cases) {
        EXPECT_EQ(Paths.BaseNameError(c.name), c.error ? T(c.error) : QString()) << c.name.toStdString();
        EXPECT_EQ(Paths.IsValidBaseName(c.name), c.error == nullptr) << c.name.toStdString();
        // Only accepted names and names refused for a leading dot still map to a folder, so a base
        // an older version named with a dot remains reachable.
        const bool folder = c.error == nullptr || c.error == ModelTexts::BaseNameLeadingDot;
        EXPECT_EQ(Paths.IsBaseFolderName(c.name), folder) << c.name.toStdString();
        // The path is seeded with "untouched", which proves that a refusal leaves the output
        // argument as it was.
        QString path = "untouched";
        EXPECT_EQ(Paths.BaseFolderOf("/data", c.name, path), folder) << c.name.toStdString();
        // On success the folder is the data root, then "/BASE/", then the name unchanged.
        EXPECT_EQ(path, folder ? "/data/BASE/" + c.name : QStringLiteral("untouched"));
    }
    QString path;
    // An empty data root gives no folder even for a valid name.
    EXPECT_FALSE(Paths.BaseFolderOf(QString(), "Base1", path));
}

// A new base name with a character that shows nothing would look like
// another base in every list; a base an older version named so still has its
// folder (one ending in a separator never had: a separator is a blank there).
TEST_F(PathBaseTest, ANewNameWithInvisibleCharactersIsRefused)
{
    const QString base = QStringLiteral("Base1");
    const struct {
        const char* what;
        QString name;
        const char16_t* error;  // nullptr: accepted
        // Whether a name listed by an older version still maps to a folder; this is decided
        // separately from whether a new base may take the name.
        bool folder;            // listed by an older version, it still has its folder
    } cases[] = {
        {"zero-width space", base + QChar(0x200B), ModelTexts::BaseNameInvisibleChars, true},
        {"zero-width space inside", QStringLiteral("Base\u200B1"), ModelTexts::BaseNameInvisibleChars, true},
        {"zero-width joiner", base + QChar(0x200D), ModelTexts::BaseNameInvisibleChars, true},
        {"byte-order mark", QChar(0xFEFF) + base, ModelTexts::BaseNameInvisibleChars, true},
        {"right-to-left override", base + QChar(0x202E), ModelTexts::BaseNameInvisibleChars, true},
        {"right-to-left isolate", QChar(0x2067) + base, ModelTexts::BaseNameInvisibleChars, true},
        {"left-to-right mark", base + QChar(0x200E), ModelTexts::BaseNameInvisibleChars, true},
        {"soft hyphen", QStringLiteral("Ba\u00ADse1"), ModelTexts::BaseNameInvisibleChars, true},
        {"word joiner", base + QChar(0x2060), ModelTexts::BaseNameInvisibleChars, true},
        {"line separator", base + QChar(0x2028), ModelTexts::BaseNameInvisibleChars, false},
        {"paragraph separator", base + QChar(0x2029), ModelTexts::BaseNameInvisibleChars, false},
        {"Hangul filler", base + QChar(0x3164), ModelTexts::BaseNameInvisibleChars, true},
        {"variation selector", base + QChar(0xFE0F), ModelTexts::BaseNameInvisibleChars, true},
        {"a tag character", base + QString::fromUcs4(U"\U000E0041"), ModelTexts::BaseNameInvisibleChars, true},
        {"half a surrogate pair", base + QChar(0xD800), ModelTexts::BaseNameInvisibleChars, true},
        {"bell", base + QChar(0x0007), ModelTexts::BaseNameControlChars, false},
        {"C1 control", base + QChar(0x0085), ModelTexts::BaseNameControlChars, false},
        {"no-break space at the end", base + QChar(0x00A0), ModelTexts::BaseNameOuterBlanks, false},
        {"ideographic space at the start", QChar(0x3000) + base, ModelTexts::BaseNameOuterBlanks, false},
        {"plain", base, nullptr, true},
        {"Cyrillic with an inner space", QStringLiteral("Моя база"), nullptr, true},
        {"Cyrillic with й and ё", QStringLiteral("Счёт Иванова й"), nullptr, true},
        {"a combining accent", QStringLiteral("Cafe\u0301"), nullptr, true},
        {"a letter outside the first plane", QStringLiteral("База \U0001D400"), nullptr, true},
        {"an emoji", QStringLiteral("Дом \U0001F3E0"), nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Paths.BaseNameError(c.name), c.error ? T(c.error) : QString());
        const bool invisible = c.error == ModelTexts::BaseNameInvisibleChars;
        // HasInvisibleChars covers both invisible and control characters. A no-break or
        // ideographic space at an edge is refused as an outer blank, not as invisible.
        EXPECT_EQ(HasInvisibleChars(c.name), invisible || c.error == ModelTexts::BaseNameControlChars);
        QString path;
        // Most invisible characters still map to a folder, but line and paragraph separators do
        // not, and neither do control characters or outer blanks.
        EXPECT_EQ(Paths.IsBaseFolderName(c.name), c.folder);
        EXPECT_EQ(Paths.BaseFolderOf("/data", c.name, path), c.folder);
    }
}

// Every control, format and separator character and every default-ignorable
// code point of the Unicode tables is invisible; nothing else that is
// assigned, private use apart, is.
TEST_F(PathBaseTest, InvisibleCharactersAsTheUnicodeTablesListThem)
{
    // One byte for each code point from 0 to 0x10FFFF. Entries left at 0 (unassigned or private
    // use) are never checked.
    std::vector<char> category(0x110000, 0);  // 0: unassigned; else 'v' visible, 'i' invisible
    std::ifstream data("/usr/share/unicode/UnicodeData.txt");
    std::ifstream derived("/usr/share/unicode/DerivedCoreProperties.txt");
    // The test depends on system copies of the Unicode data files and is skipped when they are
    // absent.
    if (!data || !derived)
        GTEST_SKIP() << "no Unicode tables";
    std::string line;
    uint32_t rangeStart = 0;
    while (std::getline(data, line)) {
        // UnicodeData.txt lines are separated by semicolons: the code point in hex, then the name,
        // then the general category.
        const auto f1 = line.find(';');
        const auto f2 = line.find(';', f1 + 1);
        const auto f3 = line.find(';', f2 + 1);
        const uint32_t cp = std::stoul(line.substr(0, f1), nullptr, 16);
        const std::string name = line.substr(f1 + 1, f2 - f1 - 1);
        const std::string gc = line.substr(f2 + 1, f3 - f2 - 1);
        // Private-use code points keep category 0, so the check below never judges them.
        if (gc == "Co")
            continue;
        // Control, format, surrogate, line-separator and paragraph-separator categories count as
        // invisible; every other assigned category counts as visible.
        const char kind = gc == "Cc" || gc == "Cf" || gc == "Cs" || gc == "Zl" || gc == "Zp" ? 'i' : 'v';
        // Large blocks appear as two lines, a "<..., First>" line and a "<..., Last>" line. The
        // First line only remembers where the block starts.
        if (name.find(", First>") != std::string::npos) {
            rangeStart = cp;
            continue;
        }
        // On a Last line the fill runs from the remembered start up to this code point; any other
        // line fills just its own code point.
        const uint32_t first = name.find(", Last>") != std::string::npos ? rangeStart : cp;
        for (uint32_t c = first; c <= cp; ++c)
            category[c] = kind;
    }
    // Default-ignorable code points are marked invisible afterwards, so they override a visible
    // general category.
    while (std::getline(derived, line)) {
        if (line.find("; Default_Ignorable_Code_Point") == std::string::npos)
            continue;
        // The first token is either a single hex code point or a range written "lo..hi"; with no
        // "..", the range is that single code point.
        const std::string range = line.substr(0, line.find(' '));
        const auto dots = range.find("..");
        const uint32_t lo = std::stoul(range.substr(0, dots), nullptr, 16);
        const uint32_t hi = dots == std::string::npos ? lo : std::stoul(range.substr(dots + 2), nullptr, 16);
        for (uint32_t c = lo; c <= hi; ++c)
            category[c] = 'i';
    }
    int wrong = 0;
    // The loop stops after ten wrong answers, which keeps a broken rule from flooding the log.
    for (uint32_t c = 0; c < 0x110000 && wrong < 10; ++c) {
        if (category[c] == 0)
            continue;
        // Built by hand: the library's decoders would drop a byte-order mark.
        QString text = QStringLiteral("a");
        // Code points above U+FFFF are written as a surrogate pair; lower ones, including
        // surrogates, are written as one UTF-16 unit.
        if (QChar::requiresSurrogates(c)) {
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
        } else {
            text += QChar(char16_t(c));  // a surrogate here is a lone half
        }
        // The character sits between 'a' and 'b', so it is judged as an inner character and the
        // outer-blank rule cannot interfere.
        text += u'b';
        if (HasInvisibleChars(text) != (category[c] == 'i')) {
            ++wrong;
            ADD_FAILURE() << "U+" << std::hex << c << (category[c] == 'i' ? " passed" : " refused");
        }
        // What a name brought in from outside keeps goes by the same rule.
        if (WithoutInvisibleChars(text) != (category[c] == 'i' ? QStringLiteral("ab") : text)) {
            ++wrong;
            ADD_FAILURE() << "U+" << std::hex << c << (category[c] == 'i' ? " kept" : " taken out");
        }
    }
}

TEST_F(PathBaseTest, TablePathCreatesFolderAndEmptyFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folders are given as the data root and then the base folder; "root" does not exist yet,
    // so TablePath has to create the folders on the way.
    const TTableFolders folders{dir.path() + QStringLiteral("/root"), dir.path() + QStringLiteral("/root/BASE/Base1")};

    QString path;
    // With shared false the table goes in the base folder; with shared true it goes in the data
    // root's BASE folder.
    ASSERT_TRUE(Paths.TablePath(folders, "rashod", false, path));
    EXPECT_EQ(path, folders.BaseFolder + QStringLiteral("/rashod"));
    struct stat st;
    ASSERT_EQ(::stat(path.toUtf8().constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    TTableLoadResult loaded;
    // The newly made file is zero bytes long and loads as Loaded with no rows, not as a missing
    // table.
    EXPECT_TRUE(table->LoadFromFile(path, &loaded));
    EXPECT_EQ(loaded, TTableLoadResult::Loaded);  // an empty table, not a missing one
    EXPECT_EQ(table->RowCount(), 0);

    ASSERT_TRUE(Paths.TablePath(folders, "user", true, path));
    EXPECT_EQ(path, folders.DataRoot + QStringLiteral("/BASE/user"));

    // A leading slash does not make the name absolute: it is joined under the base folder, and the
    // Debt subfolder is created.
    ASSERT_TRUE(Paths.TablePath(folders, "/Debt/debt3", false, path));
    EXPECT_EQ(path, folders.BaseFolder + QStringLiteral("/Debt/debt3"));
    EXPECT_TRUE(testutil::Exists(path));

    // An existing table is left as it is.
    testutil::WriteText(folders.BaseFolder + QStringLiteral("/dohod"), "rows");
    ASSERT_TRUE(Paths.TablePath(folders, "dohod", false, path));
    EXPECT_EQ(testutil::ReadText(path), "rows");

    // A table we may only read still has its path.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner));
    QString again = "untouched";
    EXPECT_TRUE(Paths.TablePath(folders, "dohod", false, again));
    EXPECT_EQ(again, path);
}

TEST_F(PathBaseTest, TablePathRefusals)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testutil::WriteText(dir.path() + QStringLiteral("/file"), "in the way");
    // In the blocked folders, the data root is a regular file, so nothing can be created beneath
    // it, for shared tables or base tables.
    const TTableFolders folders{dir.path(), dir.path() + QStringLiteral("/BASE/b")};
    const TTableFolders blocked{dir.path() + QStringLiteral("/file"), dir.path() + QStringLiteral("/file/b")};
    struct Case {
        TTableFolders folders;
        const char* name;
        bool shared;
    };
    // Refused names: empty, a bare slash, ".." steps, an empty path segment, a backslash, a tab,
    // and for shared tables "." and a colon. Folders left empty are refused too.
    const Case cases[] = {
        {folders, "", false},           {folders, "/", false},           {folders, "../user", false},
        {folders, "Debt/../../x", false}, {folders, "Debt//x", false},   {folders, "a\\b", false},
        {folders, "a\tb", false},        {folders, ".", true},            {folders, "x:y", true},
        {TTableFolders{}, "user", true}, {TTableFolders{}, "rashod", false},
        {blocked, "user", true},         {blocked, "rashod", false},  // the folder cannot be created
    };
    for (const Case& c : cases) {
        QString path = "untouched";
        EXPECT_FALSE(Paths.TablePath(c.folders, QString::fromUtf8(c.name), c.shared, path)) << c.name;
        EXPECT_EQ(path, "untouched") << c.name;
    }
    // Nothing was created on the way.
    EXPECT_EQ(testutil::Entries(dir.path()), QStringList({"file"}));
}

TEST_F(PathBaseTest, ValidateBaseName)
{
    struct Case {
        const char* what;
        // Grid rows from 1 onward; row 0 is the title.
        QStringList names;  // grid rows 1..
        int editedRow;
        const char* oldName;
        QStringList messages;
        int rowCount;        // afterwards
        QStringList renames;
        bool moveData;
        bool stillEdited;    // the edited row is kept for another try
    };
    // Duplicates are found regardless of case: "bASE1" clashes with "Base1", and a blank row
    // between two clashing rows does not stop the search.
    const QString notUnique = Error(ModelTexts::BaseNameNotUnique);
    const QString empty = Error(ModelTexts::BaseNameEmpty);
    // Each rename record is "old TAB new", and a new base has an empty old name. MoveBaseData is
    // set only when a non-empty old name changes ("Work" to "Home"). A blank name in a middle row
    // reports an empty name and leaves the grid at three rows instead of four.
    const Case cases[] = {
        {"rename", {"Base1", "Home", ""}, 2, "Work", {}, 4, {"Work\tHome"}, true, false},
        {"unchanged", {"Base1", "Work", ""}, 2, "Work", {}, 4, {"Work\tWork"}, false, false},
        {"new base in the last row", {"Base1", "New"}, 2, "", {}, 3, {"\tNew"}, false, false},
        {"duplicate in another case", {"Base1", "bASE1", ""}, 2, "Work", {notUnique}, 4, {}, false, true},
        {"duplicate, rows 2 and 3 blank", {"base1", "", "", "BASE1"}, 1, "", {notUnique}, 4, {}, false, true},
        {"blank", {"Base1", "", ""}, 2, "Work", {empty}, 3, {}, false, true},
        {"blank last row is fine", {"Base1", "Work", ""}, 3, "", {}, 4, {"\t"}, false, false},
        {"dots", {"Base1", "..", ""}, 2, "Work", {Error(ModelTexts::BaseNameDots)}, 4, {}, false, true},
        {"path", {"Base1", "../x", ""}, 2, "Work", {Error(ModelTexts::BaseNameBadChars)}, 4, {}, false, true},
        {"tab", {"Base1", "a\tb", ""}, 2, "Work", {Error(ModelTexts::BaseNameControlChars)}, 4, {}, false, true},
        {"leading dot", {"Base1", ".Home", ""}, 2, "Home", {Error(ModelTexts::BaseNameLeadingDot)}, 4, {}, false, true},
        {"an older base's dot kept", {"Base1", ".Home", ""}, 2, ".Home", {}, 4, {".Home\t.Home"}, false, false},
    };
    for (const Case& c : cases) {
        TFakeBaseGrid grid(c.names);
        // The test owns the renames table through AdoptRef; the edit only borrows it through a
        // plain pointer.
        RefPtr<TMemTable> renames = AdoptRef(new TMemTable);
        TBaseNameEdit edit;
        edit.Pending = true;
        edit.EditedRow = c.editedRow;
        edit.OldName = QString::fromUtf8(c.oldName);
        edit.Renames = renames.get();
        Paths.ValidateBaseName(grid, edit);
        EXPECT_EQ(FMessages.Take(), c.messages) << c.what;
        EXPECT_EQ(grid.RowCount(), c.rowCount) << c.what;
        QStringList rows;
        for (int32_t i = 0; i < renames->RowCount(); ++i) {
            EXPECT_EQ(renames->GetRow(i)->FieldCount(), 1) << c.what;
            rows << renames->GetRow(i)->GetField(0);
        }
        EXPECT_EQ(rows, c.renames) << c.what;
        EXPECT_EQ(edit.MoveBaseData, c.moveData) << c.what;
        // On a refusal EditedRow keeps the row so it can be tried again; otherwise it becomes -1.
        EXPECT_EQ(edit.EditedRow, c.stillEdited ? c.editedRow : -1) << c.what;
        EXPECT_FALSE(edit.Pending) << c.what;
    }

    // Nothing happens without a pending edit or an edited row.
    TFakeBaseGrid grid({"Base1", "base1"});
    TBaseNameEdit idle;
    idle.EditedRow = 2;
    Paths.ValidateBaseName(grid, idle);
    TBaseNameEdit noRow;
    noRow.Pending = true;
    // Row 0 is the title, so there is no row to check; Pending stays set, because the edit is
    // neither used nor cleared.
    noRow.EditedRow = 0;
    Paths.ValidateBaseName(grid, noRow);
    EXPECT_TRUE(FMessages.Lines().isEmpty());
    EXPECT_TRUE(noRow.Pending);
}

TEST_F(PathBaseTest, BaseNameTakenIgnoresCaseOnly)
{
    // The last name in this list is in row 5, the row passed below as the one being edited.
    TFakeBaseGrid grid({"База", "ёлка", "Straße", "Base1 ", "Edited"});
    struct Case {
        const char* name;
        bool taken;
    };
    // Matching is by letter case only: "ё" and "е" stay different, "ß" does not match "SS", and a
    // trailing blank counts.
    const Case cases[] = {
        {"бАЗА", true},  {"ЁЛКА", true},    {"елка", false},   {"STRASSE", false},
        {"straße", true}, {"Base1", false}, {"edited", false},  // the edited row itself does not count
    };
    for (const Case& c : cases)
        EXPECT_EQ(Paths.IsBaseNameTaken(grid, QString::fromUtf8(c.name), 5), c.taken) << c.name;
    // With 0 as the edited row, the answer is false even though row 1 holds "База".
    EXPECT_FALSE(Paths.IsBaseNameTaken(grid, "База", 0));  // no row is being edited
}

TEST_F(PathBaseTest, CollapseDoubleBackslashes)
{
    // Each run of forward slashes becomes one, including a leading "//".
    EXPECT_EQ(Paths.CollapseDoubleBackslashes("/a//b///c/"), "/a/b/c/");
    EXPECT_EQ(Paths.CollapseDoubleBackslashes("//srv"), "/srv");
    // Backslashes pass through unchanged.
    EXPECT_EQ(Paths.CollapseDoubleBackslashes("a\\\\b"), "a\\\\b");  // a backslash is a name character here
}
