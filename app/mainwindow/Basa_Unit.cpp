#include "Basa_Unit.h"

#include "LabelW.h"
#include "MainWindowTexts.h"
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

// The stored texts. Each reads, once unscrambled, as noted.
// "О программе"
constexpr uint16_t CaptionData[] = {0x01AD, 0x0246, 0x0356, 0x04FC, 0x0519, 0x0689, 0x0025, 0x0170,
                                    0x02E7, 0x030A, 0x0494};
// "Корвелло: домашние счета"
constexpr uint16_t A1Data[] = {0x0151, 0x0230, 0x0351, 0x04CE, 0x0522, 0x0681, 0x001E, 0x0146,
                               0x02A9, 0x037E, 0x0495, 0x05D2, 0x0673, 0x00A2, 0x0135, 0x025D,
                               0x03C3, 0x045B, 0x05F1, 0x062D, 0x0040, 0x01D7, 0x0217, 0x0380};
// "Версия 2.4.17"
constexpr uint16_t A2Data[] = {0x0159, 0x020B, 0x0351, 0x04FD, 0x0527, 0x06AD, 0x0055,
                               0x0102, 0x02A5, 0x0342, 0x04EF, 0x0595, 0x0638};
// "https://example.org/"
constexpr uint16_t LinkData[] = {0x0133, 0x02BA, 0x03DD, 0x047C, 0x059C, 0x06F0, 0x0062,
                                 0x0107, 0x025E, 0x0386, 0x0418, 0x0551, 0x06F7, 0x0016,
                                 0x0180, 0x021E, 0x037C, 0x04E4, 0x053E, 0x066B};
// "Учет доходов, расходов, долгов и накоплений семьи"
constexpr uint16_t A4Data[] = {
    0x01A8, 0x0239, 0x036C, 0x04FE, 0x056F, 0x0686, 0x0023, 0x014D, 0x02E5, 0x0332, 0x04AF, 0x05E6, 0x0633,
    0x00E2, 0x013D, 0x0268, 0x03FA, 0x046B, 0x0587, 0x0610, 0x0049, 0x01D8, 0x0251, 0x03C0, 0x04EF, 0x0578,
    0x06A2, 0x0037, 0x01A1, 0x02F0, 0x031D, 0x04B0, 0x055B, 0x0653, 0x00C1, 0x0126, 0x02B9, 0x03DD, 0x047E,
    0x05DD, 0x0606, 0x0096, 0x01F0, 0x0204, 0x0396, 0x040F, 0x0559, 0x06EC, 0x0023};
// "Добро пожаловать в программу!"
constexpr uint16_t B1Data[] = {0x0157, 0x0230, 0x0360, 0x04FC, 0x0519, 0x06CA, 0x0022, 0x0146,
                               0x02DD, 0x033E, 0x0492, 0x05D2, 0x0645, 0x00A2, 0x013F, 0x024C,
                               0x038B, 0x0454, 0x05F1, 0x062B, 0x004F, 0x01EC, 0x0226, 0x03B0,
                               0x04E3, 0x057A, 0x069D, 0x0007, 0x01D6};
// "Для входа нажмите кнопку Ok"
constexpr uint16_t B2Data[] = {0x0157, 0x020D, 0x0346, 0x048C, 0x052D, 0x06B7, 0x0023, 0x017C, 0x02D3,
                               0x037E, 0x04AC, 0x05E4, 0x0649, 0x0096, 0x0105, 0x025A, 0x03C6, 0x0416,
                               0x05BB, 0x0629, 0x0049, 0x01ED, 0x022F, 0x03B3, 0x04A3, 0x05D9, 0x0622};
// "tabexport": the export program
constexpr uint16_t ExportData[] = {0x0107, 0x0287, 0x03E3, 0x0441, 0x0597, 0x063A, 0x00A2, 0x01C2, 0x026F};
// "Vesdrin": the table printer
constexpr uint16_t PrinterData[] = {0x0125, 0x028B, 0x03D2, 0x0440, 0x059D, 0x0603, 0x00A3};

constexpr int ClientWidth = 498;
constexpr int ClientHeight = 186;
constexpr TColor LinkColor = 0xFF0000;  // blue as a colour value (0x00BBGGRR)

QPointer<TBase_Form> GBaseForm;

// The dialog's picture: drawn here, so no image file has to travel along.
QPixmap MakePicture(QSize size)
{
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, QColor(70, 120, 190));
    gradient.setColorAt(1, QColor(20, 50, 110));
    p.fillRect(pixmap.rect(), gradient);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(QColor(255, 255, 255, 60));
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

QString TBase_Form::UnscrambleText(std::span<const uint16_t> data)
{
    QByteArray bytes(qsizetype(data.size()), '\0');
    for (size_t n = 0; n < data.size(); ++n) {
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
    connect(Button1, &QPushButton::clicked, this, &TBase_Form::Button1Click);
}

TBase_Form::~TBase_Form() = default;

void TBase_Form::FormCreate()
{
    GBaseForm = this;
    SetTag(1);
    if (FMainWindow)
        setFont(FMainWindow->font());
    FW = QFontMetrics(FMainWindow ? FMainWindow->font() : font()).horizontalAdvance(QStringLiteral("9999"));

    setWindowTitle(UnscrambleText(CaptionData));
    // The started programs' names, unless the settings named others.
    TMyType& state = MyType();
    if (state.ExportProgram.isEmpty())
        state.ExportProgram = UnscrambleText(ExportData);
    if (state.PrinterProgram.isEmpty())
        state.PrinterProgram = UnscrambleText(PrinterData);

    BuildLayoutA();
    BuildLayoutB();
}

TLabelW* TBase_Form::CreateInfoLabel(int top, bool bold, std::span<const uint16_t> data)
{
    auto* label = new TLabelW(this);
    label->SetTextW(UnscrambleText(data));
    label->move(Bevel1->x() + 10, top);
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
    label->SetFontColor(LinkColor);
    label->SetParentColor(false);
    label->setCursor(Qt::PointingHandCursor);
    label->AdjustSize();
    connect(label, &TLabelW::clicked, this, &TBase_Form::OpenLink);
}

void TBase_Form::BuildLayoutA()
{
    LabelsA[0] = CreateInfoLabel(30, false, A1Data);
    LabelsA[1] = CreateInfoLabel(50, false, A2Data);
    LabelsA[2] = CreateInfoLabel(70, false, LinkData);
    LabelsA[3] = CreateInfoLabel(90, false, A4Data);
    MakeLink(LabelsA[2]);
}

void TBase_Form::BuildLayoutB()
{
    LabelsB[0] = CreateInfoLabel(30, true, B1Data);
    LabelsB[1] = CreateInfoLabel(50, true, B2Data);
    LabelsB[2] = CreateInfoLabel(70, true, A2Data);
    LabelsB[3] = CreateInfoLabel(90, true, LinkData);
    MakeLink(LabelsB[3]);
    for (TLabelW* label : LabelsB)
        label->hide();
}

void TBase_Form::SizeLabels(const std::array<TLabelW*, 4>& labels, int bevelExtra)
{
    const int h = QFontMetrics(font()).height();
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
    const int height = std::max(Button1->y() + Button1->height() + FW, Image1->y() + Image1->height() + 10);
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
    if (FMainWindow) {
        const QScreen* screen = FMainWindow->screen() ? FMainWindow->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        move(CenteredPosition(frameGeometry().size(), FMainWindow->frameGeometry(), area));
    }
    Relayout(Tag());
    update();
}

void TBase_Form::Button1Click()
{
    if (Tag() == 0)
        Host<ILogInFormHost>().ShowLogInForm();
    hide();
}

void TBase_Form::OpenLink()
{
    // A link the desktop cannot open is not reported: the dialog closes anyway.
    ShellOpen().Open(UnscrambleText(LinkData), FMainWindow);
    Close();
}
