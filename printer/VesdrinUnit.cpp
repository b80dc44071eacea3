#include "VesdrinUnit.h"

#include "LabelW.h"
#include "MessageBoxUnit.h"
#include "PrintHandOff.h"
#include "PrintingUnit.h"
#include "VesdrinTexts.h"
#include "kdPrinterIniFile.h"
#include "kdTextLiteral.h"
#include "vclApplication.h"
#include "wpFileUtils.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

void WriteToStderr(const QString& caption, const QString& text)
{
    QString line = QStringLiteral("Vesdrin: ") + caption + QStringLiteral(": ") + text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

// The button width the result dialog's button keeps (the toolkit's default).
constexpr int OkButtonWidth = 75;

} // namespace

// ---------------------------------------------------------------------------
// TPrintingForm

TPrintingForm::TPrintingForm(QWidget* parent) : TVclForm(parent)
{
    // The designed window; every control is made at run time.
    resize(418, 282);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    FLabel = new TLabelW(this);
    FLabel->hide();
}

int TPrintingForm::TextWidth(const QString& text) const
{
    return QFontMetrics(FLabel->LabelFont()).horizontalAdvance(text);
}

int TPrintingForm::TextHeight(const QString& text) const
{
    Q_UNUSED(text);
    return QFontMetrics(FLabel->LabelFont()).height();
}

void TPrintingForm::FormActivate()
{
    TVclForm::FormActivate();
    // Activation comes again (the border change shows the window anew, a
    // box closes, the user switches windows); the job runs once.
    if (FActivated)
        return;
    FActivated = true;
    ShowWaitWindow();
    // The job blocks the window while it runs, so it starts once the wait
    // window has been drawn; a window that is never drawn (minimised, no
    // screen) starts it after a second all the same.
    FJobPending = true;
    update();
    QTimer::singleShot(1000, this, [this] { StartJob(); });
}

void TPrintingForm::FormPaint(QPainter& canvas)
{
    TVclForm::FormPaint(canvas);
    if (FJobPending)
        QTimer::singleShot(0, this, [this] { StartJob(); });
}

void TPrintingForm::StartJob()
{
    if (!FJobPending)
        return;
    FJobPending = false;
    RunJob();
}

void TPrintingForm::ShowWaitWindow()
{
    SetBorderStyle(TFormBorderStyle::bsNone);
    const QString text = T(TxtWaitPrinting);
    FLabel->SetTextW(text);
    FLabel->AdjustSize();
    const int textWidth = TextWidth(text);
    // No border: the form's size is its client size.
    resize(textWidth + 30, FLabel->height() + 20);
    FLabel->move((width() - (textWidth + 10)) / 2, (height() - FLabel->height()) / 2);
    FLabel->show();
    CenterFormOnScreen(*this);
}

void TPrintingForm::ShowResult(const QString& text)
{
    SetBorderStyle(TFormBorderStyle::bsDialog);
    setWindowTitle(T(TxtInformation));
    const int w = text.isEmpty() ? 150 : TextWidth(text) + 10;
    const QMargins frame = FrameMargins();
    const int clientWidth = w + 40 - frame.left() - frame.right();
    resize(clientWidth, height());

    FLabel->SetTextW(text);
    FLabel->AdjustSize();
    FLabel->move((clientWidth - w) / 2, 15);
    FLabel->show();

    if (!FOkButton) {
        FOkButton = new QPushButton(T(TxtOk), this);
        connect(FOkButton.data(), &QPushButton::clicked, this, [this] { OkButtonClick(); });
    }
    QPushButton* button = FOkButton.data();
    button->setDefault(true);
    SetDefaultButton(button);
    const int buttonTop = FLabel->y() + FLabel->height() + 15;
    const int buttonHeight = 2 * TextHeight(T(TxtOk));
    button->setGeometry((clientWidth - OkButtonWidth) / 2, buttonTop, OkButtonWidth, buttonHeight);
    button->show();
    resize(clientWidth, buttonTop + buttonHeight + 15);
    CenterFormOnScreen(*this);
    show();
    button->setFocus();
    FResultShown = true;

    if (FUnattended) {
        WriteToStderr(T(TxtInformation), text);
        QTimer::singleShot(0, this, [this] { OkButtonClick(); });
    }
}

void TPrintingForm::OkButtonClick()
{
    Close();
}

void TPrintingForm::RunJob()
{
    ++FRunCount;
    const QString folder = FindPrintFolder();
    QString result = T(TxtPrintNotDone);
    bool printed = false;
    if (!folder.isEmpty()) {
        WriteSuccessFlag(PrintReplyPath(folder), false);
        try {
            printed = RunPrintJob(PrintJobPath(folder), result);
        } catch (...) {
            // The error in a box first; then the result, and the reply stays
            // false.
            printed = false;
            result = T(TxtPrintNotDone);
            HandleToolkitException(std::current_exception());
        }
        ClearPrintJob();
        if (printed)
            WriteSuccessFlag(PrintReplyPath(folder), true);
    }
    ShowResult(result);
}

// ---------------------------------------------------------------------------

void CenterFormOnScreen(QWidget& form)
{
    QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize frame = form.frameGeometry().size();
    form.move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

bool WriteSuccessFlag(const QString& replyPath, bool value)
{
    RefPtr<vesdrin::TIniFile> ini = vesdrin::TIniFile::Create();
    // The reply holds nothing but the flag: whatever was there goes.
    ini->WriteBool(T(ReplySection), T(KeySuccess), value);
    return ini->SaveToFile(replyPath);
}

bool RunPrintJob(const QString& jobPath, QString& resultText)
{
    resultText = T(TxtPrintDone);
    const QString impossible = T(TxtPrintImpossible);
    if (!IsExistingFile(jobPath)) {
        resultText = impossible;
        return false;
    }
    RefPtr<vesdrin::TIniFile> ini = vesdrin::TIniFile::Create();
    if (!ini->LoadFromFile(jobPath)) {
        resultText = impossible;
        return false;
    }
    const QString section = T(JobSection);
    const QString tablePath = ini->ReadString(section, T(KeyTablePath), QString());
    if (tablePath.isEmpty()) {
        resultText = impossible;
        return false;
    }
    // The table's own file; a missing one is no table to print either.
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    TTableLoadResult loaded = TTableLoadResult::Loaded;
    table->LoadFromFile(tablePath, &loaded);
    if (loaded != TTableLoadResult::Loaded) {
        resultText = impossible;
        return false;
    }

    TPrintingClass& printing = PrintingClass();
    const QString caption = ini->ReadString(section, T(KeyCaption), QString());
    const QStringList columnCaptions = SplitJobList(ini->ReadString(section, T(KeyColumnCaptions), QString()));
    const int32_t gridWidth = ini->ReadInteger(section, T(KeyGridWidth), 200);
    const int32_t dateColumn = ini->ReadInteger(section, T(KeyDateColumn), 0);
    const int32_t columnCount = ini->ReadInteger(section, T(KeyColumnCount), -1);
    auto readDate = [&](const char16_t* key) {
        const QString text = ini->ReadString(section, T(key), QString());
        double date = 0;
        if (text.isEmpty())
            date = Today();
        else
            printing.ParseDate(text, date);
        return date;
    };
    const double firstDate = readDate(KeyFirstDate);
    const double lastDate = readDate(KeyLastDate);
    auto readIntegers = [&](const char16_t* key) {
        QList<int32_t> values;
        for (const QString& item : SplitJobList(ini->ReadString(section, T(key), QString())))
            values.append(printing.ParseInteger(item));
        return values;
    };
    const QList<int32_t> rowNumbers = readIntegers(KeyRowNumbers);
    const QList<int32_t> columnWidths = readIntegers(KeyColumnWidths);

    // A job without columns prints nothing, and that is no success.
    if (columnCaptions.isEmpty() || columnCount == -1) {
        resultText = impossible;
        return false;
    }
    printing.SetJob(table, gridWidth, columnCaptions, rowNumbers, firstDate, lastDate, caption, columnWidths,
                    columnCount, dateColumn);
    if (!printing.JobIsPrintable()) {
        resultText = impossible;
        return false;
    }
    return printing.PrintPages(caption);
}

bool IsUnattendedRun()
{
    const QByteArray flag = qgetenv("VESDRIN_UNATTENDED");
    if (!flag.isEmpty() && flag != "0")
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform == u"offscreen" || platform == u"minimal";
}

// ---------------------------------------------------------------------------
// TStderrMessageBox

TStderrMessageBox::TStderrMessageBox() : FPrevious(SetMessageBoxUi(this)) {}

TStderrMessageBox::~TStderrMessageBox()
{
    SetMessageBoxUi(FPrevious);
}

int TStderrMessageBox::ShowDialog(const QString& text, int kind, TMsgDlgButtons buttons, int defaultButton)
{
    WriteToStderr(RussianDialogTitle(kind), text);
    return ButtonModalResult(EffectiveDefaultButton(buttons, defaultButton));
}

int TStderrMessageBox::MessageBox(const QString& text, const QString& caption, unsigned flags)
{
    WriteToStderr(caption, text);
    return ButtonModalResult(EffectiveDefaultButton(ButtonsOfFlags(flags), DefaultButtonOfFlags(flags)));
}

// ---------------------------------------------------------------------------

TPrinterUnits::TPrinterUnits()
{
    PrintingUnit_Initialize();
}

TPrinterUnits::~TPrinterUnits()
{
    PrintingUnit_Finalize();
}
