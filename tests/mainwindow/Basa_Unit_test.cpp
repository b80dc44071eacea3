// The information dialog: the text unscrambling against an outside encoder,
// the two label sets and their layout, the link through the shell seam, "Ok"
// after the first-start showing, and a picture of it.
#include "Basa_Unit.h"

#include "../model/ModelTestUnits.h"
#include "LabelW.h"
#include "MyTypeUi.h"
#include "ShellOpen.h"
#include "../common/TestUtils.h"

#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Splits one line of the script's output into 16-bit values. Pieces left empty by repeated or edge
// spaces are skipped, and the cast keeps only the low 16 bits of a larger number, so "9516  44"
// gives {9516, 44}.
std::vector<uint16_t> ParseValues(const QByteArray& line)
{
    std::vector<uint16_t> values;
    for (const QByteArray& v : line.trimmed().split(' '))
        if (!v.isEmpty())
            values.push_back(uint16_t(v.toUInt()));
    return values;
}

// The script builds element i (counting from 1) with the noise (i*37)%256 in the high byte and
// ((b+52)%256) XOR the low byte of 99*i+1100 in the low byte. For the "O" of "Ok", 0x4F+52 = 0x83,
// 0x83 ^ 0xAF = 0x2C, and 37<<8 | 44 = 9516. The 300-character string carries i past 256, where
// both the noise and the key wrap.
TEST(UnscrambleText, MatchesAnOutsideEncoder)
{
    // Python's own code page 1251 codec scrambles; high bytes are noise the
    // decoder must ignore.
    const QByteArray out = testutil::RunPython(R"(
import sys
for t in ["Ok", "О программе", "Вход: 2.4.17 / Итог", "x" * 300]:
    vals = []
    for i, b in enumerate(t.encode("cp1251"), 1):
        vals.append(((i * 37) % 256) << 8 | (((b + 52) % 256) ^ ((99 * i + 1100) & 0xFF)))
    print(" ".join(map(str, vals)))
)");
    // Trimming drops the newline after the last print, so there is one line per string.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    const QStringList expected{u"Ok"_qs, u"О программе"_qs, u"Вход: 2.4.17 / Итог"_qs, QString(300, u'x')};
    ASSERT_EQ(lines.size(), expected.size());
    // The index goes into the failure message, so a mismatch names the string.
    for (int n = 0; n < lines.size(); ++n)
        EXPECT_EQ(TBase_Form::UnscrambleText(ParseValues(lines[n])), expected[n]) << n;
}

TEST(UnscrambleText, EdgeValues)
{
    struct Case {
        std::vector<uint16_t> data;
        QString text;
    };
    // element 1: K = 1199, low byte 0xAF
    const Case cases[] = {
        {{}, QString()},
        {{uint16_t(0xAF ^ (0x41 + 52))}, u"A"_qs},
        {{uint16_t(0xFF00 | (0xAF ^ (0x41 + 52)))}, u"A"_qs},  // high byte ignored
        {{uint16_t(0xAF ^ ((0xFF + 52) & 0xFF))}, u"я"_qs},   // wraps past 255
        {{uint16_t(0xAF ^ 52)}, QString(QChar(0))},            // byte 0 kept as a character
        {{uint16_t(0xAF ^ (0xA8 + 52))}, u"?"_qs},             // "Ё" of the code page
    };
    // Each case has a single element, so every one uses the key for i = 1. The printed text names
    // the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(TBase_Form::UnscrambleText(c.data), c.text) << c.text.toStdString();
}

// StoredText is checked against the expected strings. Separately, a Python decoder reading the raw
// StoredTextData must produce the same strings, so both sides have to agree with the table.
TEST(StoredTexts, ReadAsAnOutsideDecoderReadsThemWithTheLengthsTheLayoutExpects)
{
    struct Case {
        TStoredText which;
        QString text;
    };
    // The dialog's lines have the lengths its layout was made for; the two
    // program names are the files the build makes.
    const Case cases[] = {
        {TStoredText::Caption, u"О программе"_qs},
        {TStoredText::About1, u"Корвелло: домашние счета"_qs},
        {TStoredText::Version, u"Версия: 1.0.0"_qs},
        {TStoredText::About4, u"Учет доходов, расходов, долгов и накоплений семьи"_qs},
        {TStoredText::Link, u"https://example.org/"_qs},
        {TStoredText::Welcome1, u"Добро пожаловать в программу!"_qs},
        {TStoredText::Welcome2, u"Вы вошли как администратор."_qs},
        {TStoredText::ExportProgram, u"tabexport"_qs},
        {TStoredText::ExportTitle, u"Программа выгрузки таблиц в файл"_qs},
        {TStoredText::PrinterTitle, u"Программа, печатающая таблицы"_qs},
        {TStoredText::PrinterProgram, u"Vesdrin"_qs},
        {TStoredText::HelpFile, u"corvello.html"_qs},
    };
    // Every TStoredText value must have a case. A new value added without one fails here.
    ASSERT_EQ(std::size(cases), size_t(StoredTextCount));
    // Only the texts the dialog lays out are listed. ExportProgram and PrinterProgram have no
    // length check.
    const std::map<TStoredText, int> lengths = {
        {TStoredText::Caption, 11},  {TStoredText::About1, 24},      {TStoredText::Version, 13},
        {TStoredText::About4, 49},   {TStoredText::Link, 20},        {TStoredText::Welcome1, 29},
        {TStoredText::Welcome2, 27}, {TStoredText::ExportTitle, 32}, {TStoredText::PrinterTitle, 29},
        {TStoredText::HelpFile, 13},
    };

    // Python's full code page 1251 decodes every stored array; a character
    // our decoder turns into "?" (Ё, №, quotes) would differ.
    QByteArray input;
    // Builds one input line per case: the values, each followed by a space, then a newline. The
    // script drops the empty piece after the last newline with [:-1].
    for (const Case& c : cases) {
        for (uint16_t v : StoredTextData(c.which))
            input += QByteArray::number(v) + ' ';
        input += '\n';
    }
    // The script inverts the scramble: it XORs with the key's low byte, subtracts 52 modulo 256,
    // and then decodes the bytes as code page 1251.
    const QByteArray out = testutil::RunPython(R"(
import sys
for line in sys.stdin.read().split("\n")[:-1]:
    vals = [int(v) for v in line.split()]
    raw = bytes((((v & 0xFF) ^ ((99 * i + 1100) & 0xFF)) - 52) % 256 for i, v in enumerate(vals, 1))
    print(raw.decode("cp1251"))
)",
                                               input);
    // The last print's newline leaves an empty item at the end, which is why the size check below
    // uses GE.
    const QStringList decoded = QString::fromUtf8(out).split(u'\n');
    ASSERT_GE(decoded.size(), std::size(cases));
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        EXPECT_EQ(StoredText(c.which), c.text) << n;
        EXPECT_EQ(decoded[qsizetype(n)], c.text) << n;
        // Texts absent from the map skip the length check.
        if (auto it = lengths.find(c.which); it != lengths.end()) {
            EXPECT_EQ(c.text.size(), it->second) << n;
        }
    }
}

class BaseForm : public ::testing::Test {
protected:
    // The fixed font and geometry make measured widths repeatable from run to run. The log-in host
    // is installed so that the form can call it.
    void SetUp() override
    {
        MyTypeUi_Initialize();
        mainWindow.setFont(QFont(u"DejaVu Sans"_qs, 9));
        mainWindow.setGeometry(100, 100, 700, 500);
        FLogInInstalled.Install(&FLogInForm);
    }
    void TearDown() override
    {
        // Teardown reverses the setup. The form is destroyed before MyTypeUi_Finalize runs.
        FLogInInstalled.Remove();
        form.reset();
        MyTypeUi_Finalize();
    }

    // The log-in form counts how often it is shown.
    struct TLogInForm : ILogInFormHost {
        explicit TLogInForm(int& shown) : Shown(shown) {}
        void ShowLogInForm() override { ++Shown; }
        int& Shown;
    };

    void Create()
    {
        // The main window is the parent, which gives the form the main window's font for
        // measuring.
        form = std::make_unique<TBase_Form>(&mainWindow);
        form->DoCreate();
    }

    TModelUnits units;
    TScriptedShellOpen shell;
    QWidget mainWindow;
    std::unique_ptr<TBase_Form> form;
    int logIns = 0;
    // Declared after logIns, so the reference binds to an int that is already initialised.
    TLogInForm FLogInForm{logIns};
    THostInstallation<ILogInFormHost> FLogInInstalled;
};

TEST_F(BaseForm, CreationBuildsTextsAndBothSets)
{
    // Whatever stood there before, the creation sets the state's texts.
    MyType().ExportProgram = MyType().PrinterProgram = MyType().HelpFileName = u"left over"_qs;
    Create();
    EXPECT_EQ(Base_Form(), form.get());
    EXPECT_EQ(MyTypeUi().InfoForm, form.get());
    // Tag 1 after creation selects set A, the plain information lines. Tag 0 is the first-start
    // set that shows the log-in form on close.
    EXPECT_EQ(form->Tag(), 1);
    EXPECT_EQ(form->windowTitle(), u"О программе"_qs);
    EXPECT_EQ(form->Button1->text(), u"Ok"_qs);
    // measured in the main window's font (the form's own font is replaced by
    // the system message font once creation ends)
    EXPECT_EQ(form->W(), QFontMetrics(mainWindow.font()).horizontalAdvance(u"9999"_qs));
    EXPECT_EQ(MyTypeUi().MeasureW, form->W());
    for (const auto& [field, which] : {std::pair{&TMyType::ExportProgram, TStoredText::ExportProgram},
                                       {&TMyType::ExportTitle, TStoredText::ExportTitle},
                                       {&TMyType::PrinterTitle, TStoredText::PrinterTitle},
                                       {&TMyType::PrinterProgram, TStoredText::PrinterProgram},
                                       {&TMyType::HelpFileName, TStoredText::HelpFile}})
        EXPECT_EQ(MyType().*field, StoredText(which));

    // Set A holds About1, Version, Link and About4. Set B holds Welcome1, Welcome2, Version and
    // Link.
    const int lengthsA[] = {24, 13, 20, 49};
    const int lengthsB[] = {29, 27, 13, 20};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form->LabelsA[i]->TextW().size(), lengthsA[i]) << i;
        EXPECT_EQ(form->LabelsB[i]->TextW().size(), lengthsB[i]) << i;
        // In set A only the link label, index 2, may be bold.
        EXPECT_FALSE(form->LabelsA[i]->font().bold() && i != 2);
        EXPECT_TRUE(form->LabelsB[i]->font().bold());
        EXPECT_EQ(form->LabelsA[i]->parentWidget(), form.get());
    }
    EXPECT_EQ(form->LabelsA[0]->TextW(), u"Корвелло: домашние счета"_qs);
    // Both sets show the same version line.
    EXPECT_EQ(form->LabelsB[2]->TextW(), form->LabelsA[1]->TextW());
    for (TLabelW* link : {form->LabelsA[2], form->LabelsB[3]}) {
        EXPECT_EQ(link->TextW(), u"https://example.org/"_qs);
        EXPECT_EQ(link->FontColor(), TColor(0xFF0000));
        EXPECT_TRUE(link->font().bold());
        EXPECT_TRUE(link->font().underline());
        EXPECT_FALSE(link->ParentColor());
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    }
    // WidestLabel must cover the widest set B text in that label's own font.
    int widest = 0;
    for (TLabelW* label : form->LabelsB)
        widest = std::max(widest, QFontMetrics(label->font()).horizontalAdvance(label->TextW()));
    EXPECT_GE(form->WidestLabel(), widest);
}

TEST_F(BaseForm, LayoutOfEachSet)
{
    Create();
    const int w = form->W();
    const int h = QFontMetrics(form->font()).height();
    // Set A is laid out first, then set B, on the same form.
    for (intptr_t tag : {1, 0}) {
        SCOPED_TRACE(tag);
        form->SetTag(tag);
        form->show();
        form->DoActivate();
        const auto& shown = tag ? form->LabelsA : form->LabelsB;
        const auto& hidden = tag ? form->LabelsB : form->LabelsA;
        const QRect bevel = form->Bevel1->geometry();
        const QRect image = form->Image1->geometry();
        EXPECT_EQ(image, QRect(8, 8, 150, 158));
        EXPECT_EQ(bevel.topLeft(), QPoint(image.x() + image.width() + w, w));
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(shown[i]->isVisible());
            EXPECT_FALSE(hidden[i]->isVisible());
            // Labels start half a line into the bevel and step by one and a half lines. With h =
            // 15 the offsets are 7, 29, 51 and 73.
            EXPECT_EQ(shown[i]->pos(), QPoint(bevel.x() + w / 2, bevel.y() + h / 2 + i * ((3 * h) / 2)));
        }
        EXPECT_EQ(bevel.height(), shown[3]->y());
        // The bevel is sized from About4, the longest label, plus w for set A or 2w for set B.
        EXPECT_EQ(bevel.width(), form->LabelsA[3]->width() + (tag ? w : 2 * w));
        const QRect button = form->Button1->geometry();
        EXPECT_EQ(button.y(), bevel.y() + bevel.height() + w);
        EXPECT_EQ(button.x() + button.width(), bevel.x() + bevel.width());
        EXPECT_EQ(form->width(), bevel.x() + bevel.width() + 30);
        // The image's bottom is fixed at 8+158, so the form is at least 176 high even when the
        // button sits higher.
        EXPECT_EQ(form->height(), std::max(button.y() + button.height() + w, image.y() + image.height() + 10));
        // A dialog border: the size the layout gives is the only one.
        EXPECT_EQ(form->minimumSize(), form->size());
        EXPECT_EQ(form->maximumSize(), form->size());
        form->hide();
    }
}

TEST_F(BaseForm, LinkOpensThroughTheShellAndClosesEvenOnFailure)
{
    Create();
    // The shell reports success first and then failure. The dialog must hide either way, and both
    // clicks must reach the shell.
    for (bool result : {true, false}) {
        shell.Result = result;
        form->show();
        form->DoActivate();
        QTest::mouseClick(form->LabelsA[2], Qt::LeftButton);
        EXPECT_FALSE(form->isVisible()) << result;
    }
    EXPECT_EQ(shell.Opened, QStringList({u"https://example.org/"_qs, u"https://example.org/"_qs}));
}

// "Ok" and Escape close the dialog alike.
TEST_F(BaseForm, OkShowsTheLogInFormOnlyAfterTheFirstStart)
{
    Create();
    for (bool escape : {false, true}) {
        logIns = 0;
        for (intptr_t tag : {1, 0}) {
            form->SetTag(tag);
            form->show();
            form->DoActivate();
            if (escape)
                QTest::keyClick(form.get(), Qt::Key_Escape);
            else
                QTest::mouseClick(form->Button1, Qt::LeftButton);
            EXPECT_FALSE(form->isVisible()) << escape;
            // The log-in form is shown only when the dialog closes in the first-start set (tag 0).
            EXPECT_EQ(logIns, tag ? 0 : 1) << escape;
        }
    }
    // Neither Ok nor Escape opens the link.
    EXPECT_TRUE(shell.Opened.isEmpty());
}

TEST_F(BaseForm, Screenshot)
{
    Create();
    form->show();
    form->DoActivate();
    // Pending layout and paint events are processed before the grab, so the picture shows the
    // finished dialog.
    QCoreApplication::processEvents();
    const QImage image = form->grab().toImage();
    const QString dir = QStringLiteral(CORVELLO_BINARY_DIR "/test-artifacts");
    QDir().mkpath(dir);
    ASSERT_TRUE(image.save(dir + QStringLiteral("/base-form.png")));
    // A second picture shows the first-start set of labels.
    form->SetTag(0);
    form->DoActivate();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->grab().toImage().save(dir + QStringLiteral("/base-form-first-start.png")));
}

}  // namespace
