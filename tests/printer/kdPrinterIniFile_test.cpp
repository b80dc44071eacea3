// The printer's ini file: the library's tree saved through the printer's
// UTF-8 writer, read back by the main program's reader and by Python.

#include "kdPrinterIniFile.h"

#include "PrintJobFiles.h"

#include <gtest/gtest.h>

using printtest::TPrintFolder;

namespace {

QString Astral()
{
    return testutil::FromUcs4({U'😀', U'𐍈'});
}

TEST(PrinterIniFile, SavesPairsAsOneSequenceAndAMarkAnywhere)
{
    RefPtr<vesdrin::TIniFile> ini = vesdrin::TIniFile::Create();
    ini->WriteString(u"Печать"_qs, u"Заголовок"_qs, u"Смайл "_qs + Astral());
    RefPtr<TMemoryStream> stream = MakeRef<TMemoryStream>();
    stream->WriteAnsi("xy");
    ASSERT_TRUE(ini->SaveToStream(stream));
    const QByteArray bytes = stream->Bytes();
    EXPECT_TRUE(bytes.startsWith("xy\xEF\xBB\xBF[")) << "the mark at position 2";
    EXPECT_TRUE(bytes.contains("\xF0\x9F\x98\x80\xF0\x90\x8D\x88\r\n"));

    // The main program's saver writes each surrogate by itself and no mark
    // away from position 0; with the printer's policy it writes the same
    // bytes as the printer.
    RefPtr<::TIniFile> corvello = ::TIniFile::Create();
    corvello->Assign(*ini);
    RefPtr<TMemoryStream> main = MakeRef<TMemoryStream>();
    main->WriteAnsi("xy");
    ASSERT_TRUE(corvello->SaveToStream(main));
    EXPECT_TRUE(main->Bytes().startsWith("xy["));
    EXPECT_TRUE(main->Bytes().contains("\xED\xA0\xBD\xED\xB8\x80"));
    RefPtr<TMemoryStream> policy = MakeRef<TMemoryStream>();
    policy->WriteAnsi("xy");
    {
        RefPtr<TIniSaver> saver = MakeRef<TIniSaver>(policy, TTextSaverPolicy::Printer());
        saver->Save(*ini);
    }
    EXPECT_EQ(policy->Bytes(), bytes);
}

TEST(PrinterIniFile, FilesReadBackEverywhere)
{
    TPrintFolder folder(false);
    const QString path = folder.File(u"job.ini"_qs);
    RefPtr<vesdrin::TIniFile> ini = vesdrin::TIniFile::Create();
    QString longValue;
    for (int i = 0; i < 3000; ++i)
        longValue += u"Ёж"_qs + Astral() + QString::number(i) + u';';  // far beyond one buffer
    ini->WriteString(u"Printing"_qs, u"NameCols"_qs, longValue);
    ini->WriteInteger(u"Printing"_qs, u"ColCount"_qs, 4);
    ASSERT_TRUE(ini->SaveToFile(path));
    EXPECT_EQ(testutil::Entries(folder.Root()), QStringList{u"job.ini"_qs});

    RefPtr<::TIniFile> corvello = ::TIniFile::Create();
    ASSERT_TRUE(corvello->LoadFromFile(path));
    EXPECT_EQ(corvello->ReadString(u"Printing"_qs, u"NameCols"_qs, {}), longValue);
    // Read back the way Vesdrin reads its job.
    RefPtr<vesdrin::TIniFile> again = vesdrin::TIniFile::Create();
    TIniLoadResult load = TIniLoadResult::Missing;
    again->LoadFromFile(path, &load);
    EXPECT_EQ(load, TIniLoadResult::Loaded);
    EXPECT_EQ(again->ReadInteger(u"Printing"_qs, u"ColCount"_qs, 0), 4);

    const QByteArray python = testutil::RunPython(
        "import configparser,sys\nc=configparser.ConfigParser()\nc.read(sys.stdin.read(),encoding='utf-8-sig')\n"
        "v=c['Printing']['namecols']\nprint(len(v), v.count(';'), c['Printing']['colcount'])\n",
        path.toUtf8());
    EXPECT_EQ(python, QByteArray::number(longValue.toUcs4().size()) + " 3000 4\n");
}

// The printer opens its job by name: the file as Corvello wrote it, the path
// kept for the reply, and a save of it through the printer's own writer.
TEST(PrinterIniFile, CreateFromFileReadsTheJobAndKeepsItsPath)
{
    TPrintFolder folder;
    printtest::TJob job;
    job.TablePath = folder.File(u"таблица"_qs);
    job.Caption = u"Расходы "_qs + Astral();
    job.ColumnCount = 3;
    ASSERT_TRUE(printtest::WritePrintJob(folder.JobPath(), job));

    RefPtr<vesdrin::TIniFile> ini = vesdrin::TIniFile::CreateFromFile(folder.JobPath());
    EXPECT_EQ(ini->LastLoadResult(), TIniLoadResult::Loaded);
    EXPECT_EQ(ini->FileName(), folder.JobPath());
    EXPECT_EQ(ini->ReadString(u"Printing"_qs, u"Caption"_qs, {}), job.Caption);
    EXPECT_EQ(ini->ReadString(u"Printing"_qs, u"Name_PrintingPath"_qs, {}), job.TablePath);
    EXPECT_EQ(ini->ReadInteger(u"Printing"_qs, u"ColCount"_qs, 0), 3);
    ASSERT_TRUE(ini->SaveToFile(ini->FileName()));
    EXPECT_TRUE(testutil::ReadText(folder.JobPath()).contains("\xF0\x9F\x98\x80")) << "the printer's writer";

    // A job that is not there: nothing read, and the path still kept.
    const QString missing = folder.File(u"no-job"_qs);
    RefPtr<vesdrin::TIniFile> none = vesdrin::TIniFile::CreateFromFile(missing);
    EXPECT_EQ(none->LastLoadResult(), TIniLoadResult::Missing);
    EXPECT_EQ(none->FileName(), missing);
    EXPECT_EQ(none->ReadInteger(u"Printing"_qs, u"ColCount"_qs, -1), -1);
}

TEST(PrinterIniFile, AFailedSaveLeavesTheOldFile)
{
    TPrintFolder folder(false);
    const QString path = folder.File(u"success"_qs);
    testutil::WriteText(path, "\xEF\xBB\xBF[Success]\r\nSuccess=1\r\n");

    // A high surrogate followed by a letter: the writer refuses it.
    RefPtr<vesdrin::TIniFile> ini = vesdrin::TIniFile::Create();
    ini->WriteString(u"Success"_qs, u"Success"_qs, QString(QChar(0xD83D)) + u'A');
    EXPECT_FALSE(ini->SaveToFile(path));
    EXPECT_EQ(testutil::ReadText(path), QByteArray("\xEF\xBB\xBF[Success]\r\nSuccess=1\r\n"));
    EXPECT_EQ(testutil::Entries(folder.Root()), QStringList{u"success"_qs}) << "no temporary file left";

    RefPtr<TMemoryStream> stream = MakeRef<TMemoryStream>();
    EXPECT_FALSE(ini->SaveToStream(stream));
}

} // namespace
