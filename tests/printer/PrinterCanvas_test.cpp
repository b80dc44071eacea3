// The printer's canvas on a PDF file: the file appears whole or not at all,
// and what stands at its name is never written through.

#include "PrintJobFiles.h"

#include "PrinterCanvas.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace printtest;

namespace {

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
        std::function<bool()> plant;
        const char16_t* why;
    } cases[] = {
        {"a link", [&] { return QFile::link(Elsewhere(), Pdf()); }, u"является символической ссылкой"},
        {"another user's file",
         [&] {
             testutil::WriteText(Pdf(), "theirs");
             return testutil::CanGiveFilesAway() && testutil::GiveAway(Pdf());
         },
         u"принадлежит другому пользователю"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(Pdf());
        testutil::WriteText(Elsewhere(), "keep");
        if (!c.plant())
            continue;
        const QStringList before = testutil::Entries(folder.Folder());
        std::unique_ptr<TPrinterCanvas> canvas = TPrinterCanvas::ToPdf(Pdf());
        try {
            canvas->BeginDoc();
            DrawPage(*canvas);
            canvas->EndDoc();
            ADD_FAILURE() << "printed through it";
        } catch (const EPrinter& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(T(c.why))) << e.what();
            EXPECT_TRUE(message.contains(u'"' + Pdf() + u'"')) << e.what();
        }
        canvas.reset();
        EXPECT_EQ(testutil::ReadText(Elsewhere()), "keep");
        EXPECT_EQ(testutil::Entries(folder.Folder()), before);
    }
}

} // namespace
