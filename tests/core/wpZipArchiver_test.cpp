// The zip engine against the programs nobody here wrote: everything we write
// must pass Info-ZIP's unzip and Python's zipfile and unpack byte for byte the
// same; everything they write we must read.
#include "wpZipArchiver.h"

#include "wpFileStream.h"

#include "ZipTestUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace ziptest;

namespace {

// One entry to write. A name ending in '/' is added as a folder, with size 0 and no data.
struct TEntry {
    QString Name;  // a trailing '/' makes a folder
    QByteArray Data;
    TLocalDateTime Time;
};

// Fills TLocalDateTime field by field, without checking ranges.
TLocalDateTime At(int y, int mo, int d, int h, int mi, int s)
{
    TLocalDateTime t;
    t.Year = uint16_t(y), t.Month = uint16_t(mo), t.Day = uint16_t(d);
    t.Hour = uint16_t(h), t.Minute = uint16_t(mi), t.Second = uint16_t(s);
    return t;
}

// OnPackData looks up each item's bytes by full path and writes them in chunks of at most 100000
// bytes; 250000 bytes, for example, go out as 100000, 100000 and 50000. The map is captured by
// value, so the callback keeps its own copy. An item missing from the map makes at() throw
// std::out_of_range.
RefPtr<TDefaultCallBack> PackingCallBack(const std::map<QString, QByteArray>& data)
{
    RefPtr<TDefaultCallBack> cb = MakeRef<TDefaultCallBack>();
    cb->OnPackData = [data](TArchItem* item, TStream& target) {
        const QByteArray& bytes = data.at(item->FullPath());
        for (qsizetype at = 0; at < bytes.size(); at += 100000)
            target.WriteBuffer(bytes.constData() + at, int32_t(std::min<qsizetype>(100000, bytes.size() - at)));
    };
    return cb;
}

// Adds the entries to the archive on stream and updates it.
void AddEntries(TZipArchive& zip, const std::vector<TEntry>& entries, int level)
{
    std::map<QString, QByteArray> data;
    for (const TEntry& e : entries) {
        // Folders are declared with size 0 and get no map entry, so the pack callback has no data
        // for them.
        TArchItem* item = zip.AddItem(e.Name, e.Name.endsWith(u'/') ? 0 : e.Data.size());
        item->Modified = e.Time;
        if (!e.Name.endsWith(u'/'))
            data[item->FullPath()] = e.Data;
    }
    // The callback has to be in place before Update, which packs at the given level.
    zip.SetCallBack(PackingCallBack(data));
    zip.Update(level);
}

// Creates or truncates the file at path, then writes every entry through AddEntries. An empty
// password and comment are the defaults.
void WriteArchive(const QString& path, const std::vector<TEntry>& entries, int level,
                  const QString& password = QString(), const QString& comment = QString())
{
    RefPtr<TFileStream> file = TFileStream::CreateWithMode(path, CREATE_ALWAYS, 0, GENERIC_READ | GENERIC_WRITE);
    RefPtr<TZipArchive> zip = MakeRef<TZipArchive>();
    zip->SetStream(file);
    zip->SetPassword(password);
    zip->Structure()->Comment = comment;
    AddEntries(*zip, entries, level);
}

// Everything one read yields. Files maps full paths to extracted bytes, and Folders lists items
// that carry their own zip record. Errors maps paths to the error text reported for them.
// Recovered copies the archive's Recovered flag, which the tests expect to be set when the end
// record cannot be found and the items come from local headers.
struct TReadResult {
    std::map<QString, QByteArray> Files;
    QStringList Folders;
    std::map<QString, QString> Errors;
    bool Recovered = false;
    QString Comment;
};

// Opens the file for reading, reads the directory, marks every item and extracts them all. Each
// item's data or error lands in the result under its full path. When askPassword is given, it
// answers every text request the archive makes.
TReadResult ReadArchive(const QString& path, const QString& password = QString(),
                        std::function<QString()> askPassword = nullptr)
{
    TReadResult r;
    RefPtr<TFileStream> file = TFileStream::CreateWithMode(path, OPEN_EXISTING, 1, GENERIC_READ);
    RefPtr<TZipArchive> zip = MakeRef<TZipArchive>();
    zip->SetStream(file);
    zip->SetPassword(password);
    RefPtr<TDefaultCallBack> cb = MakeRef<TDefaultCallBack>();
    cb->OnExtractData = [&](TArchItem* item, TStream& data) {
        QByteArray bytes;
        QByteArray buffer(65536, Qt::Uninitialized);
        // Keeps reading until Read returns zero or less, appending each chunk, so the whole entry
        // is gathered before it is stored.
        for (int32_t n; (n = data.Read(buffer.data(), 65535, 65536, 0)) > 0;)
            bytes.append(buffer.constData(), n);
        r.Files[item->FullPath()] = bytes;
    };
    cb->OnExtractError = [&](TArchItem* item, const QString& text) { r.Errors[item->FullPath()] = text; };
    if (askPassword)
        cb->OnRequestText = [&](TArchItem*, TArchiveTextRequest, QString& text) { text = askPassword(); };
    zip->SetCallBack(cb);
    zip->ReadDirectory();
    // Folders are listed only when ZipItemOf gives a record for them.
    for (TArchItem* item : zip->AllItems())
        if (item->IsFolder() && TZipArchive::ZipItemOf(item))
            r.Folders << item->FullPath();
    zip->MarkForExtraction();
    zip->Extract();
    r.Recovered = zip->Structure()->Recovered;
    r.Comment = zip->Structure()->Comment;
    return r;
}

// A memory stream that pretends to hold nearly 4 GB before its own bytes.
class TNearlyFull : public TMemoryStream {
public:
    KD_CLASS(TNearlyFull)
    static constexpr int64_t Base = 0xFFFFFF00;
    int64_t GetPosition() override { return Base + TMemoryStream::GetPosition(); }
    void SetPosition(int64_t p) override { TMemoryStream::SetPosition(p - Base); }
    int64_t GetSize() override { return Base + TMemoryStream::GetSize(); }
    void SetSize(int64_t s) override { TMemoryStream::SetSize(s - Base); }
};

// testzip returns None only when every member reads back with a matching CRC. extractall then
// unpacks everything into the folder named by the second argument.
const char* const PyExtract = R"(
import sys, zipfile, os
zf = zipfile.ZipFile(sys.argv[1])
assert zf.testzip() is None
zf.extractall(sys.argv[2])
)";

// Covers a table file over 2 MB, nested paths, an empty file, an empty folder, a non-ASCII name, a
// name outside the 16-bit range, and a 1970 time that lies before what zip records can store.
std::vector<TEntry> SampleEntries()
{
    const TLocalDateTime t = At(2024, 5, 17, 9, 30, 42);
    return {
        {"rashod", TableBytes(2 * 1024 * 1024 + 5, 1), t},
        {"Debt/debt0", TableBytes(70000, 2), At(2001, 1, 2, 3, 4, 6)},
        {"Debt/debt1", QByteArray(), t},
        {"Debt/Пустая/", QByteArray(), t},
        {"Доходы зарплата.txt", "зарплата 100,50\n", t},
        {"emoji-\U0001F600.bin", RandomBytes(5000, 3), t},
        {"old", "from the epoch", At(1970, 1, 1, 0, 0, 0)},
    };
}

} // namespace

TEST(ZipWriter, InfoZipAndPythonAcceptAndUnpackWhatWeWrite)
{
    QTemporaryDir dir;
    const std::vector<TEntry> entries = SampleEntries();
    std::map<QString, QByteArray> expected;
    for (const TEntry& e : entries)
        if (!e.Name.endsWith(u'/'))
            expected[e.Name] = e.Data;

    // Level 0 is expected to store the entries (method 0), and every higher level to deflate them
    // (method 8).
    for (int level : {0, 1, 3, 5}) {
        SCOPED_TRACE(level);
        const QString archive = dir.filePath(QStringLiteral("out%1.zip").arg(level));
        WriteArchive(archive, entries, level, QString(), "our comment");

        // Both unzip -t and Python's zipfile -t must accept the archive before either one unpacks
        // it.
        const TRun test = RunTool("unzip", {"-t", archive});
        EXPECT_TRUE(test.Ok()) << test.Out.constData() << test.Err.constData();
        EXPECT_TRUE(test.Out.contains("No errors detected")) << test.Out.constData();
        const TRun pyTest = RunTool("/usr/bin/python3", {"-m", "zipfile", "-t", archive});
        EXPECT_TRUE(pyTest.Ok()) << pyTest.Err.constData();

        const QString byUnzip = dir.filePath(QStringLiteral("unzip%1").arg(level));
        ASSERT_TRUE(RunTool("unzip", {"-q", archive, "-d", byUnzip}).Ok());
        const QString byPython = dir.filePath(QStringLiteral("py%1").arg(level));
        ASSERT_TRUE(Python(PyExtract, {archive, byPython}).Ok());
        // TreeDiff gives an empty string when the unpacked tree holds exactly the expected files
        // and bytes.
        EXPECT_EQ(TreeDiff(Tree(byUnzip), expected), "");
        EXPECT_EQ(TreeDiff(Tree(byPython), expected), "");
        EXPECT_TRUE(QFileInfo(byPython + "/Debt/Пустая").isDir());

        // What the records say, as Python reads them.
        const TRun info = Python(R"(
import sys, zipfile
zf = zipfile.ZipFile(sys.argv[1])
print(zf.comment.decode())
for i in zf.infolist():
    print(i.filename, '%04x' % i.flag_bits, i.compress_type, i.create_system, i.create_version,
          i.extract_version, '%x' % i.external_attr, '%d-%d-%d-%d-%d-%d' % i.date_time)
)",
                                 {archive});
        ASSERT_TRUE(info.Ok()) << info.Err.constData();
        const QStringList lines = QString::fromUtf8(info.Out).trimmed().split('\n');
        const int method = level > 0 ? 8 : 0;
        // Only the non-ASCII names and the folder carry flag 0800, the UTF-8 name bit, and only
        // they show create_system 11 instead of 0. The folder is always stored and is the only
        // entry with external attributes 10. The 1970 time comes back as 1980-1-1, the earliest
        // date a DOS timestamp holds.
        const QStringList want = {
            "our comment",
            QStringLiteral("rashod 0000 %1 0 20 20 0 2024-5-17-9-30-42").arg(method),
            QStringLiteral("Debt/debt0 0000 %1 0 20 20 0 2001-1-2-3-4-6").arg(method),
            QStringLiteral("Debt/debt1 0000 %1 0 20 20 0 2024-5-17-9-30-42").arg(method),
            QStringLiteral("Debt/Пустая/ 0800 0 11 20 20 10 2024-5-17-9-30-42"),
            QStringLiteral("Доходы зарплата.txt 0800 %1 11 20 20 0 2024-5-17-9-30-42").arg(method),
            QStringLiteral("emoji-\U0001F600.bin 0800 %1 11 20 20 0 2024-5-17-9-30-42").arg(method),
            QStringLiteral("old 0000 %1 0 20 20 0 1980-1-1-0-0-0").arg(method),
        };
        EXPECT_EQ(lines, want);
    }
}

TEST(ZipReader, ReadsWhatInfoZipWrites)
{
    QTemporaryDir dir;
    const QString src = dir.filePath("src");
    // These files are written under src, and zip packs them from there with "." as the input.
    const std::map<QString, QByteArray> files = {
        {"a.txt", TableBytes(300000, 4)},
        {"Debt/debt0", TableBytes(1000, 5)},
        {"empty", QByteArray()},
        {"bin/random", RandomBytes(100000, 6)},
    };
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE(WriteFile(src + "/" + name, bytes));

    struct TCase {
        const char* Name;
        QStringList Args;
        QString Password;
    };
    const std::vector<TCase> cases = {
        {"stored", {"-q", "-r", "-0"}, ""},
        {"deflated", {"-q", "-r", "-6"}, ""},
        {"encrypted", {"-q", "-r", "-P", "secret"}, "secret"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString archive = dir.filePath(QString::fromLatin1(c.Name) + ".zip");
        ASSERT_TRUE(RunTool("zip", c.Args + QStringList{archive, "."}, {}, src).Ok());
        const TReadResult r = ReadArchive(archive, c.Password);
        // Each variant must read with no per-item errors, give the same bytes, and list Debt and
        // bin as folders.
        EXPECT_TRUE(r.Errors.empty()) << r.Errors.begin()->second.toStdString();
        EXPECT_EQ(TreeDiff(r.Files, files), "");
        EXPECT_TRUE(r.Folders.contains("Debt") && r.Folders.contains("bin"));
    }

    // Streamed to a pipe: sizes and checksums follow the data in descriptors.
    const TRun piped = RunTool("zip", {"-q", "-r", "-", "."}, {}, src);
    ASSERT_TRUE(piped.Ok());
    const QString pipedArchive = dir.filePath("piped.zip");
    ASSERT_TRUE(WriteFile(pipedArchive, piped.Out));
    // zip writing to "-" puts the archive on standard output, so the reader must take sizes and
    // CRCs from the data descriptors.
    TReadResult r = ReadArchive(pipedArchive);
    EXPECT_TRUE(r.Errors.empty());
    EXPECT_EQ(TreeDiff(r.Files, files), "");

    // From standard input: the one entry is named "-".
    const TRun fromStdin = RunTool("zip", {"-q", "-", "-"}, "data\n");
    ASSERT_TRUE(fromStdin.Ok());
    ASSERT_TRUE(WriteFile(dir.filePath("stdin.zip"), fromStdin.Out));
    r = ReadArchive(dir.filePath("stdin.zip"));
    EXPECT_TRUE(r.Errors.empty());
    EXPECT_EQ(r.Files, (std::map<QString, QByteArray>{{"-", "data\n"}}));
}

TEST(ZipReader, ReadsWhatPythonWritesAndSkipsUnsupportedMethodsPerItem)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("py.zip");
    // Written to a pipe (not seekable): data descriptors on every entry.
    const TRun py = Python(R"(
import sys, zipfile, io
class Pipe(io.RawIOBase):
    def writable(self): return True
    def write(self, b): sys.stdout.buffer.write(b); return len(b)
with zipfile.ZipFile(Pipe(), 'w') as zf:
    zf.writestr('Доходы/март.txt', 'сумма 10,5\n' * 1000, zipfile.ZIP_DEFLATED)
    zf.writestr('empty', b'')
    zf.writestr(zipfile.ZipInfo('folder/'), b'')
    zf.writestr('plain.txt', b'plain' * 100, zipfile.ZIP_STORED)
    zf.writestr('packed-bz2', b'bz2 data' * 100, zipfile.ZIP_BZIP2)
    zf.writestr('packed-lzma', b'lzma data' * 100, zipfile.ZIP_LZMA)
    zf.comment = 'комментарий'.encode()
)");
    ASSERT_TRUE(py.Ok()) << py.Err.constData();
    ASSERT_TRUE(WriteFile(archive, py.Out));

    const TReadResult r = ReadArchive(archive);
    // Deflated, empty and stored entries still come out whole, even though the two unsupported
    // entries sit between and after them.
    EXPECT_EQ(r.Files.at("Доходы/март.txt"), QString("сумма 10,5\n").repeated(1000).toUtf8());
    EXPECT_EQ(r.Files.at("empty"), QByteArray());
    EXPECT_EQ(r.Files.at("plain.txt"), QByteArray("plain").repeated(100));
    EXPECT_TRUE(r.Folders.contains("folder"));
    // bzip2 and lzma entries fail one at a time with "unsupported method", while the rest extract.
    // Neither failure marks the archive as recovered.
    EXPECT_EQ(r.Errors, (std::map<QString, QString>{{"packed-bz2", "unsupported method"},
                                                     {"packed-lzma", "unsupported method"}}));
    EXPECT_FALSE(r.Recovered);
    // No UTF-8 flag belongs to the comment: the names set it, so it is read as UTF-8.
    EXPECT_EQ(r.Comment, "комментарий");
}

// The directory may list the entries in any order: each entry's data still
// ends where the next entry in the file begins, not the next one listed.
TEST(ZipReader, ADirectoryOutOfFileOrderStillGivesEveryEntryWhole)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("reversed.zip");
    // The script reorders filelist before close, so the directory lists f3, f5, f0, f4, f1, f2
    // while the data lies in order f0 to f5. Stored and deflated entries alternate. Each entry
    // must come out whole with its repeated text, with no errors and no recovery.
    const TRun py = Python(R"(
import sys, zipfile, io
buf = io.BytesIO()
zf = zipfile.ZipFile(buf, 'w')
for i in range(6):
    zf.writestr('f%d' % i, ('entry %d ' % i).encode() * (50 + i), zipfile.ZIP_STORED if i % 2 else zipfile.ZIP_DEFLATED)
zf.filelist = [zf.filelist[i] for i in (3, 5, 0, 4, 1, 2)]
zf.close()
sys.stdout.buffer.write(buf.getvalue())
)");
    ASSERT_TRUE(py.Ok()) << py.Err.constData();
    ASSERT_TRUE(WriteFile(archive, py.Out));

    const TReadResult r = ReadArchive(archive);
    EXPECT_TRUE(r.Errors.empty());
    EXPECT_FALSE(r.Recovered);
    ASSERT_EQ(r.Files.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.Files.at(QStringLiteral("f%1").arg(i)),
                  (QByteArray("entry ") + QByteArray::number(i) + ' ').repeated(50 + i))
            << i;
}

TEST(ZipReader, FindsTheEndRecordBehindLongCommentsAndScansWithout)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("a.zip");
    WriteArchive(archive, {{"one", "first item", At(2020, 1, 1, 0, 0, 0)}, {"two", TableBytes(5000, 1), At(2020, 1, 1, 0, 0, 0)}}, 3);
    const QByteArray bytes = ReadFile(archive);
    const std::map<QString, QByteArray> files = {{"one", "first item"}, {"two", TableBytes(5000, 1)}};

    // A tail after the end record up to 1 MB - 22 bytes: still found.
    const int32_t longest = 0x100000 - 22;
    ASSERT_TRUE(WriteFile(archive, bytes + QByteArray(longest, 'c')));
    TReadResult r = ReadArchive(archive);
    EXPECT_FALSE(r.Recovered);
    EXPECT_EQ(TreeDiff(r.Files, files), "");
    // One byte more and the end record lies outside the searched megabyte:
    // the items come from the local headers.
    ASSERT_TRUE(WriteFile(archive, bytes + QByteArray(longest + 1, 'c')));
    r = ReadArchive(archive);
    EXPECT_TRUE(r.Recovered);
    EXPECT_EQ(TreeDiff(r.Files, files), "");
    EXPECT_TRUE(r.Errors.empty());

    // The end record cut off.
    ASSERT_TRUE(WriteFile(archive, bytes.left(bytes.size() - 10)));
    r = ReadArchive(archive);
    EXPECT_TRUE(r.Recovered);
    EXPECT_EQ(TreeDiff(r.Files, files), "");

    // Nothing, or only an end record (Python's empty archive): no items.
    for (const QByteArray& empty : {QByteArray(), QByteArray::fromHex("504b0506") + QByteArray(18, 0)}) {
        ASSERT_TRUE(WriteFile(archive, empty));
        r = ReadArchive(archive);
        EXPECT_TRUE(r.Files.empty());
        EXPECT_FALSE(r.Recovered);
    }
}

TEST(ZipUpdate, DeletesReplacesAndAddsInPlace)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("u.zip");
    const TRun py = Python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as zf:
    zf.writestr('keep1', b'keep one' * 1000)
    zf.writestr('gone', b'to be deleted' * 5000)
    zf.writestr('Debt/replace', b'old content')
    zf.writestr('keep2', b'keep two' * 100)
    zf.comment = b'kept comment'
)",
                           {archive});
    ASSERT_TRUE(py.Ok()) << py.Err.constData();

    // Opened for reading and writing, so Update rewrites the same file in place.
    RefPtr<TFileStream> file = TFileStream::CreateWithMode(archive, OPEN_EXISTING, 0, GENERIC_READ | GENERIC_WRITE);
    RefPtr<TZipArchive> zip = MakeRef<TZipArchive>();
    zip->SetStream(file);
    zip->SetCallBack(MakeRef<TDefaultCallBack>());
    zip->ReadDirectory();
    zip->FindItem("gone")->MarkForDeletion();
    const TLocalDateTime t = At(2022, 2, 2, 2, 2, 2);
    // "DEBT/REPLACE" replaces "Debt/replace": the name match ignores case, and the archive keeps
    // the old spelling, as the later listing shows.
    AddEntries(*zip, {{"DEBT/REPLACE", "new content", t}, {"added/new", TableBytes(40000, 8), t}}, 5);
    EXPECT_EQ(zip->FindItem("gone"), nullptr);
    // Both references are dropped before the outside tools read the file.
    file = nullptr;
    zip = nullptr;

    EXPECT_TRUE(RunTool("unzip", {"-tq", archive}).Ok());
    const TRun check = Python(R"(
import sys, zipfile
zf = zipfile.ZipFile(sys.argv[1])
assert zf.testzip() is None
print(zf.comment.decode(), ' '.join(i.filename for i in zf.infolist()))
)",
                              {archive});
    ASSERT_TRUE(check.Ok()) << check.Err.constData();
    // Kept entries stay in order, the replaced entry moves after them, the new entry comes last,
    // and the comment survives.
    EXPECT_EQ(check.Out.trimmed(), "kept comment keep1 keep2 Debt/replace added/new");
    const TReadResult r = ReadArchive(archive);
    EXPECT_EQ(r.Files.at("keep1"), QByteArray("keep one").repeated(1000));
    EXPECT_EQ(r.Files.at("Debt/replace"), "new content");
    EXPECT_EQ(r.Files.at("added/new"), TableBytes(40000, 8));
    EXPECT_EQ(r.Files.size(), 4u);
}

TEST(ZipUpdate, AnEndSignatureInTheCommentMisleadsNeitherReadingNorWriting)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("c.zip");
    // The comment ends in something that looks like an end record.
    const TRun py = Python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as zf:
    zf.writestr('a', b'first')
    zf.comment = b'note PK\x05\x06' + bytes(range(1, 19))
)",
                           {archive});
    ASSERT_TRUE(py.Ok()) << py.Err.constData();
    TReadResult r = ReadArchive(archive);
    EXPECT_FALSE(r.Recovered);
    EXPECT_EQ(r.Files, (std::map<QString, QByteArray>{{"a", "first"}}));

    RefPtr<TFileStream> file = TFileStream::CreateWithMode(archive, OPEN_EXISTING, 0, GENERIC_READ | GENERIC_WRITE);
    RefPtr<TZipArchive> zip = MakeRef<TZipArchive>();
    zip->SetStream(file);
    zip->SetCallBack(MakeRef<TDefaultCallBack>());
    zip->ReadDirectory();
    AddEntries(*zip, {{"b", "second", At(2020, 1, 1, 0, 0, 0)}}, 3);
    file = nullptr;
    zip = nullptr;
    r = ReadArchive(archive);
    EXPECT_FALSE(r.Recovered);
    EXPECT_EQ(r.Files.size(), 2u);
    // After the update the comment is read as "note ", by this reader and by Python alike: nothing
    // from the fake signature on is kept, and testzip still passes.
    EXPECT_EQ(r.Comment, "note ");
    const TRun check = Python("import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\nprint(z.comment)",
                              {archive});
    EXPECT_EQ(check.Out.trimmed(), "b'note '");
}

TEST(ZipUpdate, AFailedUpdateLeavesTheArchiveAsItWas)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("r.zip");
    const TLocalDateTime t = At(2022, 2, 2, 2, 2, 2);
    WriteArchive(archive, {{"a", TableBytes(3 * 1024 * 1024, 1), t}, {"b", "bee", t}, {"c", TableBytes(1000, 2), t}}, 3);
    const QByteArray before = ReadFile(archive);

    // One failure sets the aborted flag from inside the pack callback, and the other throws from
    // it. Each must surface as EArchiveError and leave the file byte for byte as it was.
    for (const char* failure : {"abort", "throw"}) {
        SCOPED_TRACE(failure);
        RefPtr<TFileStream> file = TFileStream::CreateWithMode(archive, OPEN_EXISTING, 0, GENERIC_READ | GENERIC_WRITE);
        RefPtr<TZipArchive> zip = MakeRef<TZipArchive>();
        zip->SetStream(file);
        RefPtr<TDefaultCallBack> cb = MakeRef<TDefaultCallBack>();
        zip->SetCallBack(cb);
        zip->ReadDirectory();
        // Deleting the 3 MB first entry makes the update move the later entries down before
        // packing "d". The byte comparison shows that move is undone too.
        zip->FindItem("a")->MarkForDeletion();  // the rest moves down first
        zip->AddItem("d", 10)->Modified = t;
        cb->OnPackData = [&](TArchItem*, TStream& target) {
            target.WriteBuffer("0123456789", 10);
            if (std::string(failure) == "abort")
                cb->SetAborted(true);
            else
                throw EArchiveError("source went away");
        };
        EXPECT_THROW(zip->Update(3), EArchiveError);
        file = nullptr;
        zip = nullptr;
        EXPECT_TRUE(ReadFile(archive) == before);
    }
}

TEST(ZipWriter, RefusesWhatWouldNeedZip64)
{
    // The entry count: refused before the stream is touched.
    RefPtr<TMemoryStream> memory = MakeRef<TMemoryStream>();
    RefPtr<TZipArchive> zip = MakeRef<TZipArchive>();
    zip->SetStream(memory);
    zip->SetCallBack(MakeRef<TDefaultCallBack>());
    // 0xFFFF is the largest count a 16-bit field holds. Update must throw a message naming Zip64
    // before writing anything, so the memory stream stays empty.
    for (int i = 0; i < 0xFFFF; ++i)
        zip->AddItem(QStringLiteral("f%1").arg(i), 0);
    try {
        zip->Update(0);
        ADD_FAILURE();
    } catch (const EArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("Zip64"), std::string::npos) << e.what();
    }
    EXPECT_EQ(memory->GetSize(), 0);

    // Offsets past 4 GB: a stream that pretends to hold that much already.
    RefPtr<TNearlyFull> big = MakeRef<TNearlyFull>();
    zip = MakeRef<TZipArchive>();
    zip->SetStream(big);
    // The single 1000-byte write begins just below 4 GB and ends past it, so Update must refuse
    // with Zip64 in the message.
    zip->SetCallBack(PackingCallBack({{"x", RandomBytes(1000, 1)}}));
    zip->AddItem("x", 1000);
    try {
        zip->Update(0);
        ADD_FAILURE();
    } catch (const EArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("Zip64"), std::string::npos) << e.what();
    }
    // The stream is cut back to Base, which means its real memory is empty again.
    EXPECT_EQ(big->GetSize(), TNearlyFull::Base);  // rolled back
}

TEST(ZipReader, RefusesZip64Archives)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("z64.zip");
    // Python writes the Zip64 end records once the count passes its limit.
    const TRun py = Python(R"(
import sys, zipfile
zipfile.ZIP_FILECOUNT_LIMIT = 1
with zipfile.ZipFile(sys.argv[1], 'w') as zf:
    zf.writestr('a', b'1')
    zf.writestr('b', b'2')
)",
                           {archive});
    ASSERT_TRUE(py.Ok()) << py.Err.constData();
    try {
        ReadArchive(archive);
        ADD_FAILURE();
    } catch (const EArchiveError& e) {
        EXPECT_STREQ(e.what(), "Zip64 archives are not supported");
    }
}

TEST(ZipEncryption, OursOpensWithUnzipAndTheirsWithUs)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("enc.zip");
    const TLocalDateTime t = At(2023, 3, 3, 3, 3, 3);
    const std::vector<TEntry> entries = {{"secret.txt", TableBytes(200000, 3), t}, {"small", "x", t}};
    for (int level : {0, 3}) {
        // The archive is rewritten for stored and for deflated data. unzip must accept the right
        // password and reject a wrong one.
        WriteArchive(archive, entries, level, "secret1");
        const TRun test = RunTool("unzip", {"-P", "secret1", "-t", archive});
        EXPECT_TRUE(test.Ok()) << test.Out.constData();
        const TRun wrong = RunTool("unzip", {"-P", "nope", "-t", archive});
        EXPECT_FALSE(wrong.Ok());
        TReadResult r = ReadArchive(archive, "secret1");
        EXPECT_TRUE(r.Errors.empty());
        EXPECT_EQ(r.Files.at("secret.txt"), entries[0].Data);

        // A wrong password: the callback is asked; an empty answer gives up.
        // The traditional scheme checks one byte of the password header, so
        // one wrong password in 256 passes that check; the inflater or the
        // CRC then refuses the data. Either way no entry comes out as good
        // data.
        int asked = 0;
        // The first request is answered "still wrong", and every later one gets an empty string,
        // which gives up. asked counts the requests.
        r = ReadArchive(archive, "wrong", [&] { return ++asked == 1 ? QString("still wrong") : QString(); });
        for (const TEntry& e : entries) {
            ASSERT_TRUE(r.Errors.count(e.Name)) << e.Name.toStdString();
            const QString error = r.Errors.at(e.Name);
            if (error != "Wrong password") {
                EXPECT_TRUE(error == "CRC doesn' match" || level > 0) << error.toStdString();
                EXPECT_FALSE(error.isEmpty());
            }
            if (r.Files.count(e.Name)) {
                EXPECT_NE(r.Files.at(e.Name), e.Data);
            }
        }
        // No password is set at the start, so the callback supplies the right one whenever it is
        // asked.
        r = ReadArchive(archive, QString(), [] { return QString("secret1"); });
        EXPECT_TRUE(r.Errors.empty());
        EXPECT_EQ(r.Files.size(), 2u);
    }
    // A password outside ASCII is coded like the names (here the OEM code page).
    WriteArchive(archive, entries, 3, "пароль");
    EXPECT_EQ(ReadArchive(archive, "пароль").Files.size(), 2u);
}

namespace {

// Gathers the (id, size) pairs that RecordExtra sees for "a.txt". It is a namespace-level variable
// because the handler is registered as a plain function pointer and cannot capture.
std::vector<std::pair<uint16_t, uint16_t>> GExtraSeen;

void RecordExtra(TZipItem& item, uint16_t id, const uint8_t*, uint16_t size)
{
    if (item.StoredName == "a.txt")
        GExtraSeen.push_back({id, size});
}

// A subclass with its own KD_CLASS name, so className() shows whether the factory made an item.
class TTaggedItem : public TArchItem {
public:
    KD_CLASS(TTaggedItem)
    using TArchItem::TArchItem;
};

} // namespace

TEST(ZipReader, ExtraFieldsGoToTheirHandlersAndItemsComeFromTheFactory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(WriteFile(dir.filePath("src/a.txt"), "text"));
    const QString archive = dir.filePath("x.zip");
    ASSERT_TRUE(RunTool("zip", {"-q", "-r", archive, "."}, {}, dir.filePath("src")).Ok());

    // The handlers are registered by id beyond the archive's lifetime, so both are removed again
    // after ReadDirectory. FindZipExtraHandler then returns nullptr for 0x5455.
    ASSERT_TRUE(RegisterZipExtraHandler(0x5455, &RecordExtra));  // UT: extended times
    ASSERT_TRUE(RegisterZipExtraHandler(0x7875, &RecordExtra));  // ux: Unix owner
    RefPtr<TZipArchive> zip = MakeRef<TZipArchive>();
    zip->SetStream(TFileStream::CreateWithMode(archive, OPEN_EXISTING, 1, GENERIC_READ));
    zip->SetCallBack(MakeRef<TDefaultCallBack>());
    int made = 0;
    zip->Structure()->ItemFactory = [&](const QString& name, TArchItem* parent) {
        ++made;
        return new TTaggedItem(name, parent);
    };
    zip->ReadDirectory();
    RegisterZipExtraHandler(0x5455, nullptr);
    RegisterZipExtraHandler(0x7875, nullptr);
    // "a.txt" shows an extended-time field of 5 bytes and then a Unix owner field of 11 bytes. The
    // factory is called once, for the archive's only item.
    EXPECT_EQ(GExtraSeen, (std::vector<std::pair<uint16_t, uint16_t>>{{0x5455, 5}, {0x7875, 11}}));
    EXPECT_EQ(made, 1);
    EXPECT_STREQ(zip->FindItem("a.txt")->className(), "TTaggedItem");
    EXPECT_EQ(FindZipExtraHandler(0x5455), nullptr);
}

TEST(ZipArchive, StreamsOnlyAndACallBackFirst)
{
    RefPtr<TZipArchive> zip = MakeRef<TZipArchive>();
    TReportRecorder recorder;
    // SetFileName throws EAbort and reports that only streams are supported. With a stream but no
    // callback, ReadDirectory throws EArchiveError with this exact message.
    EXPECT_THROW(zip->SetFileName("a.zip"), EAbort);
    EXPECT_TRUE(recorder.Contains("Zip Files are not supported, use Streams"));
    zip->SetStream(MakeRef<TMemoryStream>());
    try {
        zip->ReadDirectory();
        ADD_FAILURE();
    } catch (const EArchiveError& e) {
        EXPECT_STREQ(e.what(), "CallBack must be assigned to perform the operation");
    }
}
