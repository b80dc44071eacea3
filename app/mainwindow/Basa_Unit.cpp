/*
 * Builds the program's information dialog, which shows one of two sets of four labels: an about
 * set or a welcome set. It also keeps the program's stored texts as tables of 16-bit values;
 * StoredText turns each one into a string through UnscrambleText. FormCreate hands several of
 * these texts to the shared MyType state and builds both label sets once. Each activation picks a
 * set by Tag (0 welcome, anything else about), sizes the frame, the button and the dialog to it,
 * and centres the dialog over the main window. In the welcome mode the single button asks the host
 * to show the log-in form before the dialog hides.
 */
#include "Basa_Unit.h"

#include "LabelW.h"
#include "MainWindowTexts.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "ProgramHost.h"
#include "ShellOpen.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

// -- stored texts: written by tools/gen_stored_texts.py --
// "О программе"
constexpr uint16_t CaptionData[] = {
    0x01AD, 0x0646, 0x0256, 0x05FC, 0x0219, 0x0189, 0x0425, 0x0270, 0x05E7, 0x020A, 0x0294,
};
// "Корвелло: домашние счета"
constexpr uint16_t A1Data[] = {
    0x0551, 0x0130, 0x0551, 0x05CE, 0x0622, 0x0481, 0x011E, 0x0446, 0x05A9, 0x027E, 0x0595, 0x01D2,
    0x0373, 0x04A2, 0x0335, 0x045D, 0x04C3, 0x025B, 0x03F1, 0x022D, 0x0240, 0x04D7, 0x0517, 0x0380,
};
// "Версия: 1.0.0"
constexpr uint16_t A2Data[] = {
    0x0559, 0x050B, 0x0551, 0x04FD, 0x0227, 0x05AD, 0x016F, 0x0630, 0x05A2, 0x0648, 0x06E9, 0x0192, 0x0337,
};
// "https://example.org/"
constexpr uint16_t LinkData[] = {
    0x0333, 0x01BA, 0x02DD, 0x017C, 0x049C, 0x03F0, 0x0662, 0x0307, 0x025E, 0x0386,
    0x0218, 0x0151, 0x04F7, 0x0216, 0x0380, 0x031E, 0x027C, 0x05E4, 0x053E, 0x016B,
};
// "Учет доходов, расходов, долгов и накоплений семьи"
constexpr uint16_t A4Data[] = {
    0x05A8, 0x0639, 0x026C, 0x02FE, 0x056F, 0x0286, 0x0123, 0x044D, 0x05E5, 0x0332, 0x04AF, 0x06E6, 0x0133,
    0x01E2, 0x013D, 0x0468, 0x06FA, 0x056B, 0x0587, 0x0210, 0x0549, 0x06D8, 0x0451, 0x05C0, 0x03EF, 0x0278,
    0x02A2, 0x0637, 0x04A1, 0x01F0, 0x011D, 0x03B0, 0x015B, 0x0553, 0x03C1, 0x0426, 0x04B9, 0x05DD, 0x037E,
    0x05DD, 0x0206, 0x0196, 0x05F0, 0x0504, 0x0396, 0x040F, 0x0659, 0x01EC, 0x0323,
};
// "Добро пожаловать в программу!"
constexpr uint16_t B1Data[] = {
    0x0157, 0x0130, 0x0560, 0x05FC, 0x0419, 0x05CA, 0x0222, 0x0646, 0x02DD, 0x043E,
    0x0592, 0x05D2, 0x0645, 0x04A2, 0x023F, 0x014C, 0x038B, 0x0154, 0x04F1, 0x042B,
    0x024F, 0x02EC, 0x0426, 0x04B0, 0x05E3, 0x027A, 0x039D, 0x0207, 0x04D6,
};
// "Вы вошли как администратор."
constexpr uint16_t B2Data[] = {
    0x0559, 0x063D, 0x0321, 0x06CE, 0x0319, 0x03B2, 0x031E, 0x0678, 0x0293, 0x0334, 0x0299, 0x06EE, 0x0207, 0x05A2,
    0x0101, 0x015C, 0x06C3, 0x0363, 0x03B9, 0x042D, 0x054D, 0x06EA, 0x0225, 0x06B2, 0x03D5, 0x027E, 0x06DF,
};
// "tabexport"
constexpr uint16_t ExportProgramData[] = {
    0x0607, 0x0287, 0x02E3, 0x0341, 0x0297, 0x053A, 0x03A2, 0x05C2, 0x026F,
};
// "Программа выгрузки таблиц в файл"
constexpr uint16_t ExportTitleData[] = {
    0x05AC, 0x0336, 0x0657, 0x02CF, 0x041F, 0x018A, 0x0321, 0x0344, 0x02D3, 0x017E, 0x039B,
    0x05DF, 0x0644, 0x0192, 0x063E, 0x0567, 0x05C1, 0x065E, 0x03F1, 0x062E, 0x027F, 0x06DB,
    0x062E, 0x0588, 0x02DD, 0x040E, 0x01AB, 0x0474, 0x06AB, 0x05F2, 0x0254, 0x01B3,
};
// "Программа, печатающая таблицы"
constexpr uint16_t PrinterTitleData[] = {
    0x03AC, 0x0436, 0x0157, 0x05CF, 0x041F, 0x028A, 0x0621, 0x0444, 0x06D3, 0x044A,
    0x01D9, 0x01D3, 0x054A, 0x019D, 0x020D, 0x045A, 0x06CB, 0x0170, 0x0288, 0x011C,
    0x0458, 0x059A, 0x0617, 0x0180, 0x05E2, 0x0145, 0x01A1, 0x030A, 0x03AC,
};
// "Vesdrin"
constexpr uint16_t PrinterProgramData[] = {
    0x0525, 0x058B, 0x03D2, 0x0540, 0x019D, 0x0603, 0x06A3,
};
// "corvello.html"
constexpr uint16_t HelpFileData[] = {
    0x0438, 0x02B1, 0x03D3, 0x0672, 0x04A2, 0x033E, 0x02A1, 0x01C7, 0x01A5, 0x04B6, 0x0225, 0x0451, 0x02F3,
};
// -- end of stored texts --

struct TStoredEntry {
    TStoredText Which;
    std::span<const uint16_t> Data;
};
// StoredTextData searches this table row by row, so a Which value with no row here yields an empty
// span and an empty string.
constexpr TStoredEntry StoredTexts[] = {
    {TStoredText::Caption, CaptionData},
    {TStoredText::About1, A1Data},
    {TStoredText::Version, A2Data},
    {TStoredText::About4, A4Data},
    {TStoredText::Link, LinkData},
    {TStoredText::Welcome1, B1Data},
    {TStoredText::Welcome2, B2Data},
    {TStoredText::ExportProgram, ExportProgramData},
    {TStoredText::ExportTitle, ExportTitleData},
    {TStoredText::PrinterTitle, PrinterTitleData},
    {TStoredText::PrinterProgram, PrinterProgramData},
    {TStoredText::HelpFile, HelpFileData},
};
// The build fails unless the table has exactly StoredTextCount rows.
static_assert(std::size(StoredTexts) == StoredTextCount);

// These are only the starting size; SizeLabels sets the real size at each activation.
constexpr int ClientWidth = 498;
constexpr int ClientHeight = 186;
constexpr TColor LinkColor = 0xFF0000;  // blue as a colour value (0x00BBGGRR)

// Because this is a QPointer, Base_Form() returns null before FormCreate has run and again once
// the dialog is destroyed.
QPointer<TBase_Form> GBaseForm;

// The dialog's picture: drawn here, so no image file has to travel along.
QPixmap MakePicture(QSize size)
{
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, QColor(70, 120, 190));
    gradient.setColorAt(1, QColor(20, 50, 110));
    // The gradient fills the whole pixmap, which covers the undefined contents a fresh QPixmap
    // starts with.
    p.fillRect(pixmap.rect(), gradient);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(QColor(255, 255, 255, 60));
    // The coin's diameter is two thirds of the shorter side. For Image1's 150 by 158 size, d is
    // 100, the coin sits at (25, 29) and the letter is 50 pixels high.
    const int d = std::min(size.width(), size.height()) * 2 / 3;
    const QRect coin((size.width() - d) / 2, (size.height() - d) / 2, d, d);
    p.drawEllipse(coin);
    QFont font = p.font();
    font.setPixelSize(d / 2);
    font.setBold(true);
    p.setFont(font);
    p.drawText(coin, Qt::AlignCenter, QStringLiteral("K"));
    return pixmap;
}

}  // namespace

TBase_Form* Base_Form()
{
    return GBaseForm;
}

std::span<const uint16_t> StoredTextData(TStoredText which)
{
    for (const TStoredEntry& entry : StoredTexts)
        if (entry.Which == which)
            return entry.Data;
    return {};
}

QString StoredText(TStoredText which)
{
    return TBase_Form::UnscrambleText(StoredTextData(which));
}

// Each value's high byte is ignored. Its low byte is XORed with the low byte of 99*i+1100, where i
// counts from 1, and then 52 is subtracted modulo 256. The bytes are then read as code page 1251.
QString TBase_Form::UnscrambleText(std::span<const uint16_t> data)
{
    QByteArray bytes(qsizetype(data.size()), '\0');
    for (size_t n = 0; n < data.size(); ++n) {
        // For the first element i is 1, so k is 1199, whose low byte is 0xAF.
        const unsigned i = unsigned(n) + 1;
        const unsigned k = 99 * i + 1100;
        bytes[qsizetype(n)] = char(uint8_t(((data[n] & 0xFF) ^ (k & 0xFF)) - 52));
    }
    return Cp1251ToWide(bytes);
}

TBase_Form::TBase_Form(QWidget* mainWindow, QWidget* parent)
    : TVclForm(parent)
    , FMainWindow(mainWindow)
{
    setObjectName(QStringLiteral("Base_Form"));
    // The Tahoma font and the fixed geometry below hold only until FormCreate, which takes the
    // main window's font, and the first activation, which lays everything out again.
    SetBorderStyle(TFormBorderStyle::bsDialog);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    resize(ClientWidth, ClientHeight);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 150, 158);
    Image1->setPixmap(MakePicture(Image1->size()));

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(172, 8, 318, 129);

    Button1 = new QPushButton(QString::fromUtf16(MainWindowTexts::BaseFormOk), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(415, 150, 75, 25);
    SetButtonModalResult(Button1, 2);
    // "Ok" is the dialog's only way out: Escape takes it too.
    SetCancelButton(Button1);
    connect(Button1, &QPushButton::clicked, this, &TBase_Form::Button1Click);
}

TBase_Form::~TBase_Form() = default;

void TBase_Form::FormCreate()
{
    GBaseForm = this;
    if (MyTypeUiStarted())
        MyTypeUi().InfoForm = this;
    // Tag stays 1 until a caller changes it, so the about set shows unless Tag is 0.
    SetTag(1);
    if (FMainWindow)
        setFont(FMainWindow->font());
    // FW is the width of "9999" in the main window's font, or in the dialog's own font when there
    // is no main window. It is the unit of every margin in SizeLabels and is shared through
    // MeasureW once the UI state has started.
    FW = QFontMetrics(FMainWindow ? FMainWindow->font() : font()).horizontalAdvance(QStringLiteral("9999"));
    if (MyTypeUiStarted())
        MyTypeUi().MeasureW = FW;

    setWindowTitle(StoredText(TStoredText::Caption));
    // The texts other units read from the state object from now on.
    TMyType& state = MyType();
    // These texts are placed in the state object here, before the labels are built, so other units
    // can read them whether or not the dialog is ever shown.
    state.ExportProgram = StoredText(TStoredText::ExportProgram);
    state.ExportTitle = StoredText(TStoredText::ExportTitle);
    state.PrinterTitle = StoredText(TStoredText::PrinterTitle);
    state.PrinterProgram = StoredText(TStoredText::PrinterProgram);
    state.HelpFileName = StoredText(TStoredText::HelpFile);

    // Both sets are built once. BuildLayoutB hides its labels, and Relayout later chooses which
    // set is visible.
    BuildLayoutA();
    BuildLayoutB();
}

TLabelW* TBase_Form::CreateInfoLabel(int top, bool bold, TStoredText text)
{
    auto* label = new TLabelW(this);
    label->SetTextW(StoredText(text));
    label->move(Bevel1->x() + 10, top);
    // Every label refreshes the export program's name, so the name stands
    // whatever ran before the dialog was built.
    MyType().ExportProgram = StoredText(TStoredText::ExportProgram);
    QFont f = font();
    f.setBold(bold);
    label->setFont(f);
    label->AdjustSize();
    // Measured in the style it is shown in.
    FWidestLabel = std::max(FWidestLabel, QFontMetrics(f).horizontalAdvance(label->TextW()));
    return label;
}

void TBase_Form::MakeLink(TLabelW* label)
{
    QFont f = label->font();
    f.setBold(true);
    f.setUnderline(true);
    label->setFont(f);
    // LinkColor is given in 0x00BBGGRR order, so 0xFF0000 is blue.
    label->SetFontColor(LinkColor);
    label->SetParentColor(false);
    label->setCursor(Qt::PointingHandCursor);
    label->AdjustSize();
    connect(label, &TLabelW::clicked, this, &TBase_Form::OpenLink);
}

void TBase_Form::BuildLayoutA()
{
    LabelsA[0] = CreateInfoLabel(30, false, TStoredText::About1);
    LabelsA[1] = CreateInfoLabel(50, false, TStoredText::Version);
    LabelsA[2] = CreateInfoLabel(70, false, TStoredText::Link);
    LabelsA[3] = CreateInfoLabel(90, false, TStoredText::About4);
    MakeLink(LabelsA[2]);
}

void TBase_Form::BuildLayoutB()
{
    LabelsB[0] = CreateInfoLabel(30, true, TStoredText::Welcome1);
    LabelsB[1] = CreateInfoLabel(50, true, TStoredText::Welcome2);
    LabelsB[2] = CreateInfoLabel(70, true, TStoredText::Version);
    LabelsB[3] = CreateInfoLabel(90, true, TStoredText::Link);
    MakeLink(LabelsB[3]);
    for (TLabelW* label : LabelsB)
        label->hide();
}

void TBase_Form::SizeLabels(const std::array<TLabelW*, 4>& labels, int bevelExtra)
{
    // Worked example with h 14 and FW 28: the frame starts at (186, 28) and the labels' tops are
    // 35, 56, 77 and 98. The frame is 98 high, so its bottom is at 126 and the button's top at
    // 154. The dialog's height is max(154+25+28, 8+158+10), which is 207.
    const int h = QFontMetrics(font()).height();
    // With scaling off and the contents centred, the picture keeps its drawn size inside Image1.
    Image1->setScaledContents(false);
    Image1->setAlignment(Qt::AlignCenter);
    Bevel1->move(Image1->x() + Image1->width() + FW, FW);
    int top = Bevel1->y() + h / 2;
    for (TLabelW* label : labels) {
        label->move(Bevel1->x() + FW / 2, top);
        top += (3 * h) / 2;
    }
    // The frame reaches as far down as the fourth label's top lies from the
    // dialog's top, which leaves room below that label.
    Bevel1->resize(LabelsA[3]->width() + bevelExtra, labels[3]->y());
    const int bevelRight = Bevel1->x() + Bevel1->width();
    const int bevelBottom = Bevel1->y() + Bevel1->height();
    Button1->move(bevelRight - Button1->width(), bevelBottom + FW);
    // The dialog is never shorter than the picture plus 10 pixels, even when the labels need less
    // room.
    const int height = std::max(Button1->y() + Button1->height() + FW, Image1->y() + Image1->height() + 10);
    // The dialog's width leaves 30 pixels to the right of the frame.
    resize(bevelRight + 30, height);
}

void TBase_Form::SizeLabelsWide()
{
    SizeLabels(LabelsA, FW);
}

void TBase_Form::SizeLabelsNarrow()
{
    SizeLabels(LabelsB, 2 * FW);
}

void TBase_Form::Relayout(intptr_t tag)
{
    // A tag of 0 shows the welcome set; any other tag shows the about set. Exactly one of the two
    // sets is visible after this.
    for (TLabelW* label : LabelsA)
        label->setVisible(tag != 0);
    for (TLabelW* label : LabelsB)
        label->setVisible(tag == 0);
    if (tag != 0)
        SizeLabelsWide();
    else
        SizeLabelsNarrow();
}

void TBase_Form::FormActivate()
{
    // Laid out before it is centred: the set decides the dialog's size.
    Relayout(Tag());
    if (FMainWindow) {
        // When the main window has no screen, the primary screen is used; with no screen at all
        // the area is an empty rectangle.
        const QScreen* screen = FMainWindow->screen() ? FMainWindow->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        // CenteredPosition works from the frame size just set by Relayout, the main window's frame
        // and the screen area. Without a main window the dialog keeps its current position.
        move(CenteredPosition(frameGeometry().size(), FMainWindow->frameGeometry(), area));
    }
    update();
}

void TBase_Form::Button1Click()
{
    // Only the welcome mode leads on to the log-in form. In the about mode the button just hides
    // the dialog.
    if (Tag() == 0)
        Host<ILogInFormHost>().ShowLogInForm();
    hide();
}

void TBase_Form::OpenLink()
{
    // A link the desktop cannot open is not reported: the dialog closes anyway.
    ShellOpen().Open(StoredText(TStoredText::Link), FMainWindow);
    // Close() runs whether or not the link opened, so a click on the link always ends the dialog.
    Close();
}
