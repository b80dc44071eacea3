// The information dialog in the running program: the texts its creation
// leaves in the state object for the hand-offs and the menus, the files they
// name beside the program, and the dialog as the Help menu shows it.

#include "SessionFixture.h"

#include "AnalisNameChooser.h"

#include "Basa_Unit.h"
#include "Coding.h"
#include "ExcelUnit.h"
#include "LabelUnit.h"
#include "LabelW.h"
#include "MyTypeUi.h"
#include "PrintUnit.h"
#include "ShellOpen.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace sessiontest;

namespace {

class InfoDialog : public SessionTest {};

QString ProgramFolder()
{
    return U(u"" CORVELLO_BINARY_DIR) + U(u"/app");
}

TEST_F(InfoDialog, StartUpLeavesTheTextsAndTheMeasureInTheState)
{
    WriteBase();
    Start();
    TBase_Form* info = session->Info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(MyTypeUi().InfoForm, info);
    EXPECT_EQ(Base_Form(), info);

    EXPECT_EQ(My().ExportProgram, StoredText(TStoredText::ExportProgram));
    EXPECT_EQ(My().ExportTitle, StoredText(TStoredText::ExportTitle));
    EXPECT_EQ(My().PrinterTitle, StoredText(TStoredText::PrinterTitle));
    EXPECT_EQ(My().PrinterProgram, StoredText(TStoredText::PrinterProgram));
    EXPECT_EQ(My().HelpFileName, StoredText(TStoredText::HelpFile));
    // The hand-offs start what the state names, and the build puts exactly
    // that printer and that help file beside the program.
    EXPECT_EQ(PrinterProgramName(), My().PrinterProgram);
    EXPECT_EQ(ExportProgramName(), My().ExportProgram);
    EXPECT_TRUE(QFileInfo(ProgramFolder() + u'/' + My().PrinterProgram).isExecutable());
    EXPECT_TRUE(QFileInfo(ProgramFolder() + u'/' + My().HelpFileName).isFile());

    // W: "9999" in the main window's font, what the menus' dialog lays out by.
    EXPECT_GT(MyTypeUi().MeasureW, 0);
    EXPECT_EQ(MyTypeUi().MeasureW, QFontMetrics(Main()->font()).horizontalAdvance(U(u"9999")));
    EXPECT_EQ(info->W(), MyTypeUi().MeasureW);

    // The dialog's units' empty instances live as long as the program.
    EXPECT_NE(Coding(), nullptr);
    EXPECT_NE(LabelClass(), nullptr);
    session.reset();
    EXPECT_EQ(Coding(), nullptr);
    EXPECT_EQ(LabelClass(), nullptr);
}

TEST(ProgramFolder, HoldsTheChooserGlyphsItsButtonsShow)
{
    // The analysis name chooser reads its two glyphs from Icons beside the
    // program: an empty box unticks all, a ticked box ticks all.
    TAnalisChoiceForm chooser(ProgramFolder());
    const QImage none = chooser.DeselectButton->icon().pixmap(21, 21).toImage();
    const QImage all = chooser.SelectButton->icon().pixmap(21, 21).toImage();
    ASSERT_FALSE(none.isNull());
    ASSERT_FALSE(all.isNull());
    EXPECT_EQ(none.size(), QSize(21, 21));
    EXPECT_NE(none, all);
}

TEST(HelpFile, IsTheGuideAsHtmlWhoseInnerLinksAllLead)
{
    // Python's own HTML parser reads the file the build put beside the
    // program: every tag closed, every "#..." link names an id of the page.
    const QString path = ProgramFolder() + u'/' + StoredText(TStoredText::HelpFile);
    ASSERT_TRUE(QFileInfo(path).isFile());
    const QByteArray out = testutil::RunPython(R"(
import sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids, self.links, self.open, self.text = set(), [], [], []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if "id" in a: self.ids.add(a["id"])
        if tag == "a": self.links.append(a.get("href", ""))
        if tag not in ("meta", "hr", "br"): self.open.append(tag)
    def handle_endtag(self, tag):
        assert self.open and self.open.pop() == tag, tag
    def handle_data(self, d): self.text.append(d)
p = P()
p.feed(open(sys.stdin.read().strip(), encoding="utf-8").read())
assert not p.open, p.open
bad = [l for l in p.links if l.startswith("#") and l[1:] not in p.ids]
text = "".join(p.text)
print("ok" if not bad and "make run" in text and "pathbase.ini" in text and "HestovarCopy" in text else bad)
)",
                                               path.toUtf8());
    EXPECT_EQ(out.trimmed(), QByteArray("ok"));
}

TEST_F(InfoDialog, EachSetFitsItsFrameOverTheWindowAndTheLinkOpensThroughTheShell)
{
    WriteBase();
    Start();
    TScriptedShellOpen shell;
    TBase_Form* info = session->Info();
    const QString folder = U(u"" CORVELLO_BINARY_DIR) + U(u"/tests/mainwindow/session/artifacts");
    QDir().mkpath(folder);
    for (intptr_t tag : {1, 0}) {
        SCOPED_TRACE(tag);
        info->SetTag(tag);
        info->show();
        info->DoActivate();
        QCoreApplication::processEvents();
        const QRect bevel = info->Bevel1->geometry();
        const auto& shown = tag ? info->LabelsA : info->LabelsB;
        for (TLabelW* label : shown) {
            EXPECT_TRUE(label->isVisible());
            EXPECT_TRUE(bevel.contains(label->geometry())) << label->TextW().toStdString();
        }
        EXPECT_FALSE(bevel.intersects(info->Image1->geometry()));
        EXPECT_FALSE(bevel.intersects(info->Button1->geometry()));
        EXPECT_TRUE(info->rect().contains(info->Button1->geometry()));
        // Centred over the main window.
        const QPoint offset = info->frameGeometry().center() - Main()->frameGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 2);
        // A person looks at these.
        EXPECT_TRUE(info->grab().save(folder + (tag ? U(u"/info-dialog.png") : U(u"/info-dialog-first-start.png"))));
        info->hide();
    }

    info->SetTag(1);
    info->show();
    info->DoActivate();
    QTest::mouseClick(info->LabelsA[2], Qt::LeftButton);
    EXPECT_EQ(shell.Opened, QStringList{StoredText(TStoredText::Link)});
    EXPECT_FALSE(info->isVisible());
}

}  // namespace
