// The printer's canvas on a PDF file: the file appears whole or not at all,
// and what stands at its name is never written through.

#include "PrintJobFiles.h"
#include "RefusingPrinter.h"

#include "PrinterCanvas.h"

#include <QDir>
#include <QFile>
#include <QPrinterInfo>
#include <QRegularExpression>

#include <functional>

#include <gtest/gtest.h>

using namespace printtest;

namespace {

// Tests the printer canvas aimed at a PDF in a private temporary print folder. ToPdf makes the
// canvas, and BeginDoc, drawing, NewPage and EndDoc write pages to a temporary file beside the
// target. That file replaces the target, keeping its permissions, only at EndDoc. Dropping the
// canvas earlier leaves the older file and no temporary one. A link or another user's file at the
// name is refused with an EPrinter naming the path. Faults injected through a disk seam each give
// a Russian message and leave no file. DrawPage draws the same small page each time.
class PdfCanvas : public ::testing::Test {
protected:
    TPrintFolder folder;
    QString Pdf() const { return folder.Folder() + u"/Vesdrin.pdf"_qs; }
    QString Elsewhere() const { return folder.File(u"elsewhere"_qs); }

    static void DrawPage(IPageCanvas& canvas)
    {
        canvas.Rectangle(100, 100, 2000, 400);
        canvas.TextOut(120, 150, u"Продукты"_qs);
    }
};

TEST_F(PdfCanvas, TheFileAppearsOnlyWhenTheDocumentIsComplete)
{
    testutil::WriteText(Pdf(), "an older print");
    // Mode 0640 on the older file, so the replacement can be seen taking it over.
    ASSERT_TRUE(QFile::setPermissions(Pdf(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    {
        std::unique_ptr<TPrinterCanvas> canvas = TPrinterCanvas::ToPdf(Pdf());
        canvas->BeginDoc();
        DrawPage(*canvas);
        canvas->NewPage();
        DrawPage(*canvas);
        EXPECT_EQ(testutil::ReadText(Pdf()), "an older print") << "the old file stays while printing";
        EXPECT_EQ(testutil::Entries(folder.Folder()).size(), 2) << "the pages go to a temporary file beside it";
        canvas->EndDoc();
    }
    EXPECT_TRUE(testutil::ReadText(Pdf()).startsWith("%PDF"));
    EXPECT_EQ(testutil::Entries(folder.Folder()), QStringList{u"Vesdrin.pdf"_qs});
    EXPECT_EQ(testutil::PermissionsOf(Pdf()), 0640u) << "the access of the file it replaced";
    int code = -1;
    // The external pdfinfo tool confirms that both drawn pages made it into the file.
    const QString info = QString::fromUtf8(testutil::RunTool(u"pdfinfo"_qs, {Pdf()}, &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(info.contains(QRegularExpression(u"Pages:\\s+2\\n"_qs))) << info.toStdString();

    // A print that never ends leaves the older file and no temporary file.
    {
        std::unique_ptr<TPrinterCanvas> canvas = TPrinterCanvas::ToPdf(Pdf());
        canvas->BeginDoc();
        DrawPage(*canvas);
    }
    EXPECT_TRUE(testutil::ReadText(Pdf()).startsWith("%PDF"));
    EXPECT_EQ(testutil::Entries(folder.Folder()), QStringList{u"Vesdrin.pdf"_qs});
}

TEST_F(PdfCanvas, ANameThatIsNotOurFileIsRefused)
{
    const struct {
        const char* what;
        // Puts something at the PDF's name and returns false when that can't be done, so the case
        // is skipped.
        std::function<bool()> plant;
        const char16_t* why;
    } cases[] = {
        {"a link", [&] { return QFile::link(Elsewhere(), Pdf()); }, u"является символической ссылкой"},
        {"another user's file",
         [&] {
             testutil::WriteText(Pdf(), "theirs");
             // Only possible where the test can hand a file to another user; elsewhere this case
             // is skipped.
             return testutil::CanGiveFilesAway() && testutil::GiveAway(Pdf());
         },
         u"принадлежит другому пользователю"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with nothing at the name and a file at Elsewhere whose content must
        // survive.
        QFile::remove(Pdf());
        testutil::WriteText(Elsewhere(), "keep");
        if (!c.plant())
            continue;
        // Taken after planting, so the refused print must leave the folder exactly as it found it.
        const QStringList before = testutil::Entries(folder.Folder());
        std::unique_ptr<TPrinterCanvas> canvas = TPrinterCanvas::ToPdf(Pdf());
        try {
            canvas->BeginDoc();
            DrawPage(*canvas);
            canvas->EndDoc();
            // Reached only if BeginDoc through EndDoc finished without throwing.
            ADD_FAILURE() << "printed through it";
        } catch (const EPrinter& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(T(c.why))) << e.what();
            EXPECT_TRUE(message.contains(u'"' + Pdf() + u'"')) << e.what();
        }
        // The canvas is destroyed before the checks, so its cleanup after a refusal is checked
        // too.
        canvas.reset();
        EXPECT_EQ(testutil::ReadText(Elsewhere()), "keep");
        EXPECT_EQ(testutil::Entries(folder.Folder()), before);
    }
}

// Every way the printer fails is told in Russian, naming the printer or file.
TEST_F(PdfCanvas, EveryPrinterFailureIsToldInRussian)
{
    // A path inside a folder that doesn't exist, so the document can't even be started.
    const QString missing = folder.File(u"no such folder/pages.pdf"_qs);
    const struct {
        const char* what;
        QString pdf;
        // When set, arranges the failure on the fresh disk before it is installed; cases without
        // it fail from the call order or the path alone.
        std::function<void(testutil::TFaultyDisk&)> fault;
        bool pageFirst;  // a page asked for before the document
        QString message;
    } cases[] = {
        {"the printer refuses the document", Pdf(),
         [&](testutil::TFaultyDisk& disk) { static_cast<TRefusingPrinterDisk&>(disk).RefusedPdf = Pdf(); }, false,
         u"Принтер \""_qs + Pdf() + u"\" не принял документ."_qs},
        {"the printer refuses a page", Pdf(), {}, true, u"Принтер \""_qs + Pdf() + u"\" не принял новую страницу."_qs},
        {"the document cannot be started",
         missing,
         {},
         false,
         u"Не удалось начать печать на \""_qs + missing + u"\". Причина: файл или папка не существует."_qs},
        {"the pages cannot take the file's place", Pdf(),
         [](testutil::TFaultyDisk& disk) { disk.RenameError = ENOSPC; }, false,
         u"Не удалось завершить печать на \""_qs + Pdf() + u"\". Причина: на диске не осталось свободного места."_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto disk = MakeRef<TRefusingPrinterDisk>();
        if (c.fault)
            c.fault(*disk);
        // The faulty disk is in force only while this guard lives, which is one case.
        testutil::TApiGuard guard(disk);
        std::unique_ptr<TPrinterCanvas> canvas = TPrinterCanvas::ToPdf(c.pdf);
        QString message;
        try {
            // A page asked for before BeginDoc.
            if (c.pageFirst)
                canvas->NewPage();
            canvas->BeginDoc();
            DrawPage(*canvas);
            canvas->EndDoc();
        } catch (const EPrinter& e) {
            message = QString::fromUtf8(e.what());
        }
        // Left empty when nothing is thrown, so a case that fails to fail shows as a mismatch.
        EXPECT_EQ(message, c.message);
        canvas.reset();
        EXPECT_FALSE(testutil::Exists(c.pdf)) << "no file, whole or half";
    }

    // No printer and no print folder: nowhere for the pages to go.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a printer";
    // With VESDRIN_PDF unset and the print folder removed, CreatePrinterCanvas has no target on a
    // machine without a default printer.
    testutil::TEnvGuard noPdf("VESDRIN_PDF", static_cast<const char*>(nullptr));
    ASSERT_TRUE(QDir(folder.Folder()).removeRecursively());
    QString message;
    try {
        CreatePrinterCanvas();
    } catch (const EPrinter& e) {
        message = QString::fromUtf8(e.what());
    }
    EXPECT_EQ(message, u"Нет ни принтера, ни папки для файла с напечатанными страницами."_qs);
}

} // namespace
