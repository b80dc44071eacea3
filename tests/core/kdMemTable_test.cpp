#include "kdMemTable.h"

#include "../common/FaultyDisk.h"
#include "../common/TestUtils.h"
#include "wpFileStream.h"
#include "wpFileUtils.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

using testutil::TFaultyDisk;

using testutil::FromUcs4;
using testutil::RunPython;

namespace {

using testutil::Entries;
using testutil::ReadText;
using testutil::TApiGuard;
using testutil::WriteText;

using TRows = std::vector<QStringList>;

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

QByteArray SavedBytes(TMemTable& table)
{
    RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
    table.SaveToStream(*s);
    return s->Bytes();
}

// Every field of every row as text; a data error shows as "!" and what it is.
TRows Texts(const TMemTable& table)
{
    TRows rows;
    for (int32_t r = 0; r < table.RowCount(); ++r) {
        const TTableRow* row = table.GetRow(r);
        QStringList fields;
        try {
            const int32_t n = row->FieldCount();
            for (int32_t i = 0; i < n; ++i) {
                try {
                    fields << row->GetField(i);
                } catch (const EInvalidUtf8& e) {
                    fields << QStringLiteral("!") + QString::fromUtf8(e.what());
                } catch (const EDataError& e) {
                    fields << QStringLiteral("!") + QString::fromLatin1(e.className());
                }
            }
        } catch (const EDataError& e) {
            fields << QStringLiteral("!count ") + QString::fromLatin1(e.className());
        }
        rows.push_back(fields);
    }
    return rows;
}

RefPtr<TMemTable> TableOf(const TRows& rows)
{
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    for (const QStringList& fields : rows) {
        TTableRow* row = table->AddRow();
        row->SetFieldCount(int32_t(fields.size()));
        for (int i = 0; i < fields.size(); ++i)
            row->SetField(i, fields[i]);
    }
    return table;
}

// A stream that hides its size, like a pipe.
class TUnsizedStream : public TMemoryStream {
public:
    KD_CLASS(TUnsizedStream)
    int64_t GetSize() override { return Hidden ? -1 : TMemoryStream::GetSize(); }
    int32_t Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override
    {
        Hidden = false;
        const int32_t n = TMemoryStream::Write(buffer, lastIndex, count, offset);
        Hidden = true;
        return n;
    }
    bool Hidden = true;
};

const QString DamagedRecord = QStringLiteral("!EDamagedRecord");
const QString DamagedCount = QStringLiteral("!count EDamagedRecord");

} // namespace

// The file format and its damaged forms, each as the bytes on disk: what
// loads, with what result, and what a save of the loaded table writes.
TEST(TMemTable, FileBytesEdgeCases)
{
    const QByteArray example = Hex("050202616200");  // one row: "ab", ""
    const QString grin = FromUcs4({U'😀'});
    struct Case {
        const char* what;
        std::optional<QByteArray> file;  // nullopt: no file at all
        TTableLoadResult result;
        TRows rows;
        std::optional<QByteArray> saved;  // nullopt: the file as it was
    } cases[] = {
        {"missing file", std::nullopt, TTableLoadResult::Missing, {}, QByteArray()},
        {"0-byte file", QByteArray(), TTableLoadResult::Loaded, {}, std::nullopt},
        {"the example", example, TTableLoadResult::Loaded, {{"ab", ""}}, std::nullopt},
        {"two rows, field counts differ", example + Hex("0402016300"), TTableLoadResult::Loaded,
         {{"ab", ""}, {"c", ""}}, std::nullopt},
        {"last row cut short", example + Hex("05020261"), TTableLoadResult::Damaged, {{"ab", ""}}, example},
        {"00 where a row length belongs", example + Hex("000201610161"), TTableLoadResult::Damaged, {{"ab", ""}},
         example},
        {"cut inside a row-length varint", example + Hex("80"), TTableLoadResult::Damaged, {{"ab", ""}}, example},
        {"RL = 2^32-1", example + Hex("ffffffff0f") + example, TTableLoadResult::Damaged, {{"ab", ""}}, example},
        {"RL = 2^31-1 past the end", example + Hex("ffffffff07") + example, TTableLoadResult::Damaged,
         {{"ab", ""}}, example},
        {"RL of six bytes", example + Hex("808080808001"), TTableLoadResult::Damaged, {{"ab", ""}}, example},
        // Records are not looked at while loading; a damaged one shows when
        // read, never reads its neighbour, and is saved back as it came.
        {"huge N", Hex("06ffffffff0700") + example, TTableLoadResult::Loaded, {{DamagedCount}, {"ab", ""}},
         std::nullopt},
        {"N more than the record holds", Hex("03030000") + example, TTableLoadResult::Loaded,
         {{DamagedCount}, {"ab", ""}}, std::nullopt},
        {"L past the record end", Hex("050200056162") + example, TTableLoadResult::Loaded,
         {{"", DamagedRecord}, {"ab", ""}}, std::nullopt},
        {"L of 2^32-1", Hex("0702ffffffff0f00") + example, TTableLoadResult::Loaded,
         {{DamagedRecord, DamagedRecord}, {"ab", ""}}, std::nullopt},
        {"record padded past its fields", Hex("050101617a7a"), TTableLoadResult::Loaded, {{"a"}},
         Hex("03010161")},
        {"lone continuation byte", Hex("03010180"), TTableLoadResult::Loaded, {{"!Invalid UTF8 Char"}},
         std::nullopt},
        {"5-byte lead", Hex("070105f888808080"), TTableLoadResult::Loaded, {{"!Invalid UTF8 Char"}},
         std::nullopt},
        {"above 0x10FFFF", Hex("060104f4908080"), TTableLoadResult::Loaded, {{"!Invalud Unicode Range"}},
         std::nullopt},
        // Overlong forms are read as they are, as exactly the units they
        // stand for: nothing unfilled is left at the end.
        {"overlong F0", Hex("060104f0808080"), TTableLoadResult::Loaded, {{QString(QChar(0))}}, std::nullopt},
        {"overlong F0 and more", Hex("070105f08fbfbf41"), TTableLoadResult::Loaded,
         {{QString(QChar(0xFFFF)) + u'A'}}, std::nullopt},
        {"real 4-byte sequence", Hex("060104f09f9880"), TTableLoadResult::Loaded, {{grin}}, std::nullopt},
        {"our own 6-byte form", Hex("080106eda0bdedb880"), TTableLoadResult::Loaded, {{grin}}, std::nullopt},
        {"a row of no fields", Hex("0100") + example, TTableLoadResult::Loaded, {{}, {"ab", ""}}, std::nullopt},
    };

    QTemporaryDir dir;
    const QString path = dir.filePath("table");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        if (c.file)
            WriteText(path, *c.file);

        RefPtr<TMemTable> table = MakeRef<TMemTable>();
        table->AddRow()->SetFieldCount(1);  // loading starts from an empty table
        TTableLoadResult result = TTableLoadResult::Unreadable;
        EXPECT_EQ(table->LoadFromFile(path, &result), c.result != TTableLoadResult::Damaged);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(table->LastLoadResult(), c.result);
        EXPECT_EQ(Texts(*table), c.rows);

        const QByteArray expected = c.saved ? *c.saved : *c.file;
        EXPECT_EQ(SavedBytes(*table), expected);

        // The same bytes from a stream give the same rows.
        if (c.file) {
            RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
            s->WriteBytes(*c.file);
            s->SetPosition(0);
            RefPtr<TMemTable> fromStream = MakeRef<TMemTable>();
            EXPECT_EQ(fromStream->LoadFromStream(*s), c.result == TTableLoadResult::Loaded);
            EXPECT_EQ(Texts(*fromStream), c.rows);
        }
    }
}

// The whole file against an independent writer of the format: Python with
// Protocol Buffers' varints and each UTF-16 unit through 'surrogatepass'.
// Python's standard UTF-8 for the same texts (4-byte sequences) reads back as
// the same texts.
TEST(TMemTable, FileBytesMatchPythonWriter)
{
    TRows rows = {
        {"ab", ""},
        {"01.02.2024", "Продукты", "1234,5", "рубль", "Иванов", "", "молоко, хлеб", "0"},
        {FromUcs4({U'😀', U'a', U'€'}), "x"},
        {QString(200, u'z')},           // a 2-byte length
        {QString(70, u'Ж')},            // 140 bytes
        {QString(9000, u'я')},          // RL of three bytes
        {},                             // no fields
    };
    QStringList many;
    for (int i = 0; i < 130; ++i)  // a 2-byte field count
        many << QString::number(i);
    rows.push_back(many);

    QJsonArray json;
    for (const QStringList& r : rows)
        json.append(QJsonArray::fromStringList(r));
    const QByteArray input = QJsonDocument(json).toJson(QJsonDocument::Compact);

    const char* writer =
        "import sys, json\n"
        "from google.protobuf.internal.encoder import _VarintBytes as v\n"
        "def text(s):\n"
        "    u = s.encode('utf-16-le', 'surrogatepass')\n"
        "    units = [int.from_bytes(u[i:i+2], 'little') for i in range(0, len(u), 2)]\n"
        "    return b''.join(chr(x).encode('utf-8', 'surrogatepass') for x in units) if MODE == 'units' else s.encode('utf-8')\n"
        "out = b''\n"
        "for row in json.loads(sys.stdin.buffer.read().decode('utf-8')):\n"
        "    rec = v(len(row)) + b''.join(v(len(text(f))) + text(f) for f in row)\n"
        "    out += v(len(rec)) + rec\n"
        "sys.stdout.buffer.write(out)\n";
    const QByteArray perUnit = RunPython((QByteArray("MODE = 'units'\n") + writer).constData(), input);
    const QByteArray standard = RunPython((QByteArray("MODE = 'std'\n") + writer).constData(), input);
    ASSERT_FALSE(perUnit.isEmpty()) << "python3-protobuf missing? (tools/install-deps.sh)";
    ASSERT_FALSE(standard.isEmpty());
    ASSERT_NE(perUnit, standard);

    RefPtr<TMemTable> table = TableOf(rows);
    EXPECT_EQ(SavedBytes(*table), perUnit);

    for (const QByteArray* bytes : {&perUnit, &standard}) {
        RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
        s->WriteBytes(*bytes);
        s->SetPosition(0);
        RefPtr<TMemTable> loaded = MakeRef<TMemTable>();
        ASSERT_TRUE(loaded->LoadFromStream(*s));
        EXPECT_EQ(Texts(*loaded), rows);
    }
}

TEST(TTableRow, FieldAccessOutsideTheRecord)
{
    RefPtr<TMemTable> table = TableOf({{"a", "b"}});
    TTableRow* row = table->GetRow(0);
    const QByteArray before = table->Data().Bytes();

    EXPECT_EQ(row->GetField(-1), QString());
    EXPECT_EQ(row->GetField(2), QString());
    row->SetField(2, u"c");  // never adds a field
    row->SetField(-1, u"c");
    EXPECT_EQ(table->Data().Bytes(), before);
    EXPECT_EQ(row->FieldCount(), 2);

    row->SetFieldCount(3);
    EXPECT_EQ(row->GetField(2), QString());
    row->SetField(2, u"c");
    EXPECT_EQ(Texts(*table), (TRows{{"a", "b", "c"}}));
    row->SetFieldCount(1);
    EXPECT_EQ(Texts(*table), (TRows{{"a"}}));

    QList<QByteArray> raw;
    row->SetFieldCount(2);
    row->SetField(1, u"Ж");
    EXPECT_EQ(row->ReadFields(raw, 10), 2);
    EXPECT_EQ(raw, (QList<QByteArray>{"a", "\xd0\x96"}));
    EXPECT_EQ(row->ReadFields(raw, 1), 1);
    EXPECT_EQ(raw, QList<QByteArray>{"a"});
    row->WriteFields({"x", "\xd0\x96\xd0\x96"}, 3);  // the missing third field is empty
    EXPECT_EQ(Texts(*table), (TRows{{"x", "ЖЖ", ""}}));

    // A fresh row has no record until it is given its fields.
    TTableRow* fresh = table->AddRow();
    EXPECT_FALSE(fresh->HasRecord());
    EXPECT_EQ(fresh->FieldCount(), 0);
    EXPECT_EQ(fresh->RecordSize(), 0);
    EXPECT_EQ(fresh->GetField(0), QString());
    EXPECT_EQ(fresh->ReadFields(raw, 5), 0);
    EXPECT_TRUE(raw.isEmpty());
    fresh->SetField(0, u"x");
    EXPECT_FALSE(fresh->HasRecord());
}

// Rewrites stay in place while they fit and move to the end otherwise; no
// other record is ever touched, and only walked records are saved.
TEST(TTableRow, RewritesInPlaceOrAtTheEnd)
{
    const QString field200(200, u'x');
    RefPtr<TMemTable> table = TableOf({{field200}, {"neighbour"}});
    TTableRow* row = table->GetRow(0);
    TTableRow* next = table->GetRow(1);
    EXPECT_EQ(SavedBytes(*table).left(5), Hex("cb0101c801"));  // RL 203, N 1, L 200 in two bytes
    EXPECT_EQ(row->Capacity(), 203);
    const int32_t nextOffset = next->Offset();
    const QByteArray nextRecord = table->Data().Bytes().mid(nextOffset, next->Capacity());

    // Shorter: in place, the spare bytes stay reserved, the file gets the
    // shorter length.
    const int32_t offset = row->Offset();
    row->SetField(0, u"short");
    EXPECT_EQ(row->Offset(), offset);
    EXPECT_EQ(row->Capacity(), 203);
    EXPECT_EQ(row->RecordSize(), 7);
    EXPECT_EQ(SavedBytes(*table).left(8), Hex("0701057368") + QByteArray("ort"));

    // Back to exactly the capacity: still in place.
    row->SetField(0, field200);
    EXPECT_EQ(row->Offset(), offset);

    // One byte more than the capacity: the record moves to the end of the
    // block, the neighbour stays as it was.
    const int64_t sizeBefore = table->Data().Bytes().size();
    row->SetField(0, field200 + u'y');
    EXPECT_EQ(row->Offset(), sizeBefore + 2);  // after its 2-byte length
    EXPECT_EQ(row->Capacity(), 204);
    EXPECT_EQ(next->Offset(), nextOffset);
    EXPECT_EQ(table->Data().Bytes().mid(nextOffset, next->Capacity()), nextRecord);
    EXPECT_EQ(Texts(*table), (TRows{{field200 + u'y'}, {"neighbour"}}));

    // The abandoned bytes are not saved; a reload starts clean.
    const QByteArray saved = SavedBytes(*table);
    EXPECT_EQ(saved.size(), 2 + 204 + 1 + 11);
    RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
    s->WriteBytes(saved);
    s->SetPosition(0);
    RefPtr<TMemTable> reloaded = MakeRef<TMemTable>();
    ASSERT_TRUE(reloaded->LoadFromStream(*s));
    EXPECT_EQ(reloaded->Data().Bytes().size(), saved.size());
    EXPECT_EQ(Texts(*reloaded), Texts(*table));
}

TEST(TMemTable, RowsKeepTheirIdentity)
{
    RefPtr<TMemTable> table = TableOf({{"a"}, {"DELETED-ROW"}, {"c"}});
    TTableRow* a = table->GetRow(0);
    TTableRow* c = table->GetRow(2);

    EXPECT_EQ(table->InsertRow(-1), nullptr);
    EXPECT_EQ(table->InsertRow(4), nullptr);
    EXPECT_EQ(table->RowCount(), 3);
    TTableRow* first = table->InsertRow(0);
    first->SetFieldCount(1);
    first->SetField(0, u"first");
    EXPECT_EQ(table->GetRow(1), a);
    EXPECT_EQ(table->GetRow(3), c);
    EXPECT_EQ(table->GetRow(4), nullptr);
    EXPECT_EQ(table->GetRow(-1), nullptr);

    // A deleted row's bytes stay in memory but never reach the file.
    RefPtr<TTableRow> held(table->GetRow(2));
    table->DeleteRow(2);
    table->DeleteRow(3);
    table->DeleteRow(-1);
    EXPECT_EQ(table->RowCount(), 3);
    EXPECT_EQ(table->GetRow(2), c);
    EXPECT_TRUE(table->Data().Bytes().contains("DELETED-ROW"));
    EXPECT_FALSE(SavedBytes(*table).contains("DELETED-ROW"));
    // Whoever still holds it has a row off the table: empty, and writes go nowhere.
    EXPECT_EQ(held->FieldCount(), 0);
    held->SetFieldCount(2);
    held->SetField(0, u"x");
    EXPECT_EQ(held->GetField(0), QString());

    // Swapping exchanges the handles: the saved order changes, no bytes are added.
    const int64_t size = table->Data().Bytes().size();
    table->SwapRows(0, 2);
    table->SwapRows(0, 3);
    EXPECT_EQ(table->GetRow(0), c);
    EXPECT_EQ(table->GetRow(2), first);
    EXPECT_EQ(table->Data().Bytes().size(), size);
    EXPECT_EQ(Texts(*table), (TRows{{"c"}, {"a"}, {"first"}}));

    // Clear detaches every row and empties the block.
    RefPtr<TTableRow> kept(a);
    table->Clear();
    EXPECT_EQ(table->RowCount(), 0);
    EXPECT_EQ(table->Data().Bytes().size(), 0);
    EXPECT_EQ(kept->GetField(0), QString());
}

// A row that never got its record must not make the file unloadable.
TEST(TMemTable, RowWithoutRecordSavesAsEmptyRecord)
{
    RefPtr<TMemTable> table = TableOf({{"ab", ""}});
    table->AddRow();
    EXPECT_EQ(SavedBytes(*table), Hex("050202616200") + Hex("0100"));

    QTemporaryDir dir;
    const QString path = dir.filePath("t");
    ASSERT_TRUE(table->SaveToFile(path));
    RefPtr<TMemTable> loaded = MakeRef<TMemTable>();
    EXPECT_TRUE(loaded->LoadFromFile(path));
    EXPECT_EQ(Texts(*loaded), (TRows{{"ab", ""}, {}}));
}

// Big files are read in pieces; rows that straddle them, a row bigger than
// a piece, and damage near the end come out the same as from one block.
TEST(TMemTable, LargeFilesLoadWhole)
{
    TRows rows;
    for (int i = 0; i < 30000; ++i)
        rows.push_back({QString::number(i), QString(i % 97, u'ж')});
    rows.insert(rows.begin() + 5000, QStringList{QString(300000, u'q')});
    RefPtr<TMemTable> table = TableOf(rows);
    const QByteArray bytes = SavedBytes(*table);
    ASSERT_GT(bytes.size(), 2 * 1024 * 1024);

    QTemporaryDir dir;
    const QString path = dir.filePath("big");
    for (const QByteArray& file : {bytes, bytes.left(bytes.size() - 1)}) {
        const bool whole = file.size() == bytes.size();
        WriteText(path, file);
        RefPtr<TMemTable> loaded = MakeRef<TMemTable>();
        EXPECT_EQ(loaded->LoadFromFile(path), whole);
        TRows expected = rows;
        if (!whole)
            expected.pop_back();
        EXPECT_EQ(Texts(*loaded), expected);

        // A stream that does not tell its size (a pipe) is read in one go.
        RefPtr<TUnsizedStream> s = MakeRef<TUnsizedStream>();
        s->WriteBytes(file);
        s->SetPosition(0);
        RefPtr<TMemTable> streamed = MakeRef<TMemTable>();
        EXPECT_EQ(streamed->LoadFromStream(*s), whole);
        EXPECT_EQ(streamed->RowCount(), int32_t(expected.size()));
        EXPECT_EQ(SavedBytes(*streamed), SavedBytes(*loaded));
    }
}

TEST(TMemTable, LoadFromStreamAppendsFromThePosition)
{
    RefPtr<TMemTable> table = TableOf({{"old"}});
    RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
    s->WriteBytes(QByteArray("skip") + Hex("050202616200"));
    s->SetPosition(4);
    EXPECT_TRUE(table->LoadFromStream(*s));
    EXPECT_EQ(Texts(*table), (TRows{{"old"}, {"ab", ""}}));
    table->GetRow(1)->SetField(0, u"abc");
    EXPECT_EQ(Texts(*table), (TRows{{"old"}, {"abc", ""}}));
}

// A save that fails anywhere leaves the old file as it was and says so.
TEST(TMemTable, FailedSaveKeepsTheOldFile)
{
    struct Case {
        const char* what;
        int createError;
        int64_t room;
        int flushError;
        int renameError;
    } cases[] = {
        {"temporary file not created", EACCES, -1, 0, 0},
        {"disk full at once", 0, 0, 0, 0},
        {"disk full midway", 0, 100000, 0, 0},
        {"flush fails", 0, -1, EIO, 0},
        {"rename fails", 0, -1, 0, EXDEV},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("table");
    const QByteArray old = Hex("050202616200");

    TRows rows;
    for (int i = 0; i < 20000; ++i)
        rows.push_back({QString::number(i), QStringLiteral("Продукты")});
    RefPtr<TMemTable> table = TableOf(rows);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(path, old);
        RefPtr<TFaultyDisk> api = MakeRef<TFaultyDisk>();
        api->CreateError = c.createError;
        api->Room = c.room;
        api->FlushError = c.flushError;
        api->RenameError = c.renameError;
        {
            TApiGuard guard(api);
            EXPECT_FALSE(table->SaveToFile(path));
        }
        EXPECT_EQ(ReadText(path), old);
        EXPECT_EQ(Entries(dir.path()), QStringList{"table"});  // no temporary file left
    }

    ASSERT_TRUE(table->SaveToFile(path));
    EXPECT_EQ(ReadText(path), SavedBytes(*table));
    EXPECT_EQ(Entries(dir.path()), QStringList{"table"});
}

// A file that is there but cannot be read is told apart from a damaged one:
// the caller must never save an empty table over it.
TEST(TMemTable, UnreadableFileIsNotDamaged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("table");
    WriteText(path, Hex("050202616200"));

    struct Case {
        const char* what;
        int openError;
        int readError;
        TTableLoadResult result;
    } cases[] = {
        {"permission denied", EACCES, 0, TTableLoadResult::Unreadable},
        {"too many open files", EMFILE, 0, TTableLoadResult::Unreadable},
        {"read error", 0, EIO, TTableLoadResult::Unreadable},
        {"vanished before the open", ENOENT, 0, TTableLoadResult::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<TMemTable> table = TableOf({{"in memory"}});
        RefPtr<TFaultyDisk> api = MakeRef<TFaultyDisk>();
        api->ReadOpenError = c.openError;
        api->ReadError = c.readError;
        TTableLoadResult result = TTableLoadResult::Loaded;
        {
            TApiGuard guard(api);
            EXPECT_EQ(table->LoadFromFile(path, &result), c.result == TTableLoadResult::Missing);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(table->RowCount(), 0);
        EXPECT_EQ(table->Data().Bytes().size(), 0);
    }

    // A folder where the file should be.
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    EXPECT_FALSE(table->LoadFromFile(folder));
    EXPECT_EQ(table->LastLoadResult(), TTableLoadResult::Unreadable);
    EXPECT_TRUE(table->LoadFromFile(dir.filePath("no/such/folder/table")));
    EXPECT_EQ(table->LastLoadResult(), TTableLoadResult::Missing);

    // A stream that fails while it is read adds nothing.
    RefPtr<TMemTable> streamed = TableOf({{"kept"}});
    const QByteArray before = streamed->Data().Bytes();
    RefPtr<TFileStream> file = TFileStream::CreateWithMode(path, OPEN_EXISTING, FILE_SHARE_READ, GENERIC_READ);
    RefPtr<TFaultyDisk> api = MakeRef<TFaultyDisk>();
    api->ReadError = EIO;
    {
        TApiGuard guard(api);
        EXPECT_FALSE(streamed->LoadFromStream(*file));
    }
    EXPECT_EQ(streamed->LastLoadResult(), TTableLoadResult::Unreadable);
    EXPECT_EQ(Texts(*streamed), (TRows{{"kept"}}));
    EXPECT_EQ(streamed->Data().Bytes(), before);
}

TEST(TTableRow, DamagedRecordsRaiseDataErrorsWithoutABox)
{
    RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
    s->WriteBytes(Hex("050201610562"));  // field 1 claims 5 bytes, 1 is there
    s->SetPosition(0);
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    ASSERT_TRUE(table->LoadFromStream(*s));
    TTableRow* row = table->GetRow(0);

    TReportRecorder recorder;
    QList<QByteArray> raw;
    EXPECT_THROW(row->RecordSize(), EDamagedRecord);
    EXPECT_THROW(row->GetField(1), EDamagedRecord);
    EXPECT_THROW(row->FieldByteSize(1), EDamagedRecord);
    EXPECT_EQ(row->FieldByteSize(0), 1);
    EXPECT_EQ(row->FieldByteSize(2), 0);  // beyond the count: no field, no bytes
    EXPECT_THROW(row->ReadFields(raw, 2), EDamagedRecord);
    EXPECT_THROW(row->SetField(0, u"x"), EDamagedRecord);
    EXPECT_TRUE(recorder.Entries().empty());
    EXPECT_EQ(row->GetField(0), QStringLiteral("a"));

    // Shrinking the field count drops the damage; the row is whole again.
    row->SetFieldCount(1);
    row->SetField(0, u"fixed");
    EXPECT_EQ(Texts(*table), (TRows{{"fixed"}}));
}

// A save that leaves rows out writes the others exactly as a table of only
// those rows would, a damaged record with its bytes as they were read.
TEST(TMemTable, FilteredSaveWritesTheKeptRowsAsHeld)
{
    RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
    s->WriteBytes(Hex("050201610162"
                      "050201630164"
                      "050201610562"
                      "0100"));  // ab, cd, a damaged record, no field
    s->SetPosition(0);
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    ASSERT_TRUE(table->LoadFromStream(*s));
    ASSERT_EQ(table->RowCount(), 4);

    const auto first = [](const TTableRow& row) {
        try {
            return row.GetField(0) != u"c";
        } catch (const EDataError&) {
            return true;
        }
    };
    RefPtr<TMemoryStream> filtered = MakeRef<TMemoryStream>();
    table->SaveToStream(*filtered, first);
    EXPECT_EQ(filtered->Bytes(), Hex("050201610162"
                                     "050201610562"
                                     "0100"));
    EXPECT_EQ(SavedBytes(*table), Hex("050201610162"
                                      "050201630164"
                                      "050201610562"
                                      "0100"));
}
