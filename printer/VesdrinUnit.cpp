#include "VesdrinUnit.h"

#include "LabelW.h"
#include "MessageBoxUnit.h"
#include "PrintHandOff.h"
#include "PrintingUnit.h"
#include "VesdrinTexts.h"
#include "wpPrinterStringUtils.h"
#include "kdPrinterIniFile.h"
#include "kdTextLiteral.h"
#include "vclApplication.h"
#include "vclCaptionFit.h"
#include "wpFileUtils.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QStyle>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

void WriteToStderr(const QString& caption, const QString& text)
{
    QString line = QStringLiteral("Vesdrin: ") + caption + QStringLiteral(": ") + text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
    line.replace(QLatin1Char('\n'), QStringLiteral(" / "));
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
    // The window is shaped before it is first shown: reshaping a window the
    // window system has only just mapped can leave it where neither shape
    // put it (under X without a window manager, late notices of the first
    // shape moved the second).
    ShowWaitWindow();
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

void TPrintingForm::FormShow()
{
    TVclForm::FormShow();
    // Showing comes again (the border change shows the window anew); the
    // run starts once, after this showing has ended.
    if (FStarted)
        return;
    FStarted = true;
    QTimer::singleShot(0, this, [this] { BeginRun(); });
}

void TPrintingForm::BeginRun()
{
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
    // Reshaped while hidden (see the constructor).
    const bool shown = isVisible();
    hide();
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
    if (shown)
        show();
}

void TPrintingForm::ShowResult(const QString& text)
{
    hide();  // reshaped while hidden (see the constructor)
    FResultText = text;
    SetBorderStyle(TFormBorderStyle::bsDialog);
    setWindowTitle(T(TxtInformation));
    // The result on the first line; a second line (where the pages went)
    // under it, cut in the middle when it would be wider than the screen.
    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'));
    const QString result = lineBreak < 0 ? text : text.left(lineBreak);
    QString note = lineBreak < 0 ? QString() : text.mid(lineBreak + 1);
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int widest = (screen ? screen->availableGeometry().width() : 800) - 80;
    if (!note.isEmpty())
        note = QFontMetrics(FLabel->LabelFont()).elidedText(note, Qt::ElideMiddle, widest);
    const int w = result.isEmpty() ? 150 : TextWidth(result) + 10;
    const int noteWidth = note.isEmpty() ? 0 : TextWidth(note) + 10;
    const QMargins frame = FrameMargins();
    const int clientWidth = std::max(w, noteWidth) + 40 - frame.left() - frame.right();
    resize(clientWidth, height());

    FLabel->SetTextW(result);
    FLabel->AdjustSize();
    FLabel->move((clientWidth - w) / 2, 15);
    FLabel->show();
    int textBottom = FLabel->y() + FLabel->height();
    if (!note.isEmpty()) {
        if (!FNoteLabel)
            FNoteLabel = new TLabelW(this);
        FNoteLabel->SetTextW(note);
        FNoteLabel->AdjustSize();
        FNoteLabel->move((clientWidth - noteWidth) / 2, textBottom + 6);
        FNoteLabel->show();
        textBottom = FNoteLabel->y() + FNoteLabel->height();
    } else if (FNoteLabel) {
        FNoteLabel->hide();
    }

    if (!FOkButton) {
        FOkButton = new QPushButton(T(TxtOk), this);
        connect(FOkButton.data(), &QPushButton::clicked, this, [this] { OkButtonClick(); });
    }
    QPushButton* button = FOkButton.data();
    button->setDefault(true);
    SetDefaultButton(button);
    const int buttonTop = textBottom + 15;
    const int buttonHeight = 2 * TextHeight(T(TxtOk));
    button->setGeometry((clientWidth - OkButtonWidth) / 2, buttonTop, OkButtonWidth, buttonHeight);
    button->show();
    resize(clientWidth, buttonTop + buttonHeight + 15);
    // The whole caption in the title bar, then centred at that width.
    FitWindowToCaption(this);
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
    TFolderFailure folderFailure;
    const QString folder = FindPrintFolder(&folderFailure);
    QString result;
    bool printed = false;
    if (folder.isEmpty()) {
        result = T(TxtPrintNotDone) + QLatin1Char('\n') + FolderFailureText(folderFailure);
    } else {
        const QString reply = PrintReplyPath(folder);
        // A reply that is not ours is neither written through nor replaced:
        // nothing is printed for a folder someone else has had a hand in.
        if (const QString refusal = HandOffFileRefusal(reply); refusal.isEmpty()) {
            WriteSuccessFlag(reply, false);
            try {
                printed = RunPrintJob(PrintJobPath(folder), result);
            } catch (...) {
                // The error in a box first; then the result, which names it
                // too, and the reply stays false.
                printed = false;
                const TExceptionInfo error = DescribeException(std::current_exception());
                result = T(TxtPrintNotDone);
                if (!error.Silent)
                    result += QLatin1Char('\n') + ExceptionDisplayText(QString::fromStdString(
                                                      error.HasMessage ? error.Message : error.ClassName));
                HandleToolkitException(std::current_exception());
            }
            ClearPrintJob();
            if (printed)
                WriteSuccessFlag(reply, true);
        } else {
            result = T(TxtPrintImpossible) + QLatin1Char('\n') + refusal;
        }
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
    ini->SetWriteOptions(TAtomicFileOptions::HandOff());
    // The reply holds nothing but the flag: whatever was there goes.
    ini->WriteBool(T(ReplySection), T(KeySuccess), value);
    return ini->SaveToFile(replyPath);
}

bool RunPrintJob(const QString& jobPath, QString& resultText)
{
    resultText = T(TxtPrintDone);
    // The result, and under it what failed and why.
    auto fail = [&](const QString& why) {
        resultText = T(TxtPrintImpossible) + QLatin1Char('\n') + why;
        return false;
    };
    auto named = [](const char16_t* text, const QString& path) { return T(text).arg(path); };
    if (const QString why = HandOffFileRefusal(jobPath); !why.isEmpty())
        return fail(why);
    RefPtr<vesdrin::TIniFile> ini = vesdrin::TIniFile::CreateFromFile(jobPath);
    switch (ini->LastLoadResult()) {
    case TIniLoadResult::Loaded: break;
    case TIniLoadResult::Missing: return fail(named(TxtJobMissing, jobPath));
    case TIniLoadResult::Damaged: return fail(named(TxtJobDamaged, jobPath));
    case TIniLoadResult::Unreadable:
        return fail(named(TxtJobUnreadable, jobPath).arg(ReadFailureReason(ini->LastLoadErrorCode())));
    }
    const QString section = T(JobSection);
    const QString tablePath = ini->ReadString(section, T(KeyTablePath), QString());
    if (tablePath.isEmpty())
        return fail(named(TxtJobNoTable, jobPath));
    if (const QString why = TableFileRefusal(tablePath); !why.isEmpty())
        return fail(why);
    // The table's own file; a missing one is no table to print either.
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    TTableLoadResult tableLoad = TTableLoadResult::Loaded;
    table->LoadFromFile(tablePath, &tableLoad);
    switch (tableLoad) {
    case TTableLoadResult::Loaded: break;
    case TTableLoadResult::Missing: return fail(named(TxtTableMissing, tablePath));
    case TTableLoadResult::Damaged: return fail(named(TxtTableDamaged, tablePath));
    case TTableLoadResult::Unreadable:
        return fail(named(TxtTableUnreadable, tablePath).arg(ReadFailureReason(table->LastLoadErrorCode())));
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
    if (columnCaptions.isEmpty() || columnCount == -1)
        return fail(named(TxtJobNoColumns, jobPath));
    printing.SetJob(table, gridWidth, columnCaptions, rowNumbers, firstDate, lastDate, caption, columnWidths,
                    columnCount, dateColumn);
    if (!printing.JobIsPrintable())
        return fail(named(TxtJobNoColumns, jobPath));
    const bool printed = printing.PrintPages(caption);
    // No printer: the user must learn where the pages are.
    if (printed && !printing.LastOutputFile().isEmpty())
        resultText += QLatin1Char('\n') + T(TxtPrintedToFile) + printing.LastOutputFile();
    return printed;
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

TPrinterNameCompare::TPrinterNameCompare() : FPrevious(SetNameCompareHook(&vesdrin::CompareWide))
{
}

TPrinterNameCompare::~TPrinterNameCompare()
{
    SetNameCompareHook(FPrevious);
}

TPrinterUnits::TPrinterUnits()
{
    PrintingUnit_Initialize();
}

TPrinterUnits::~TPrinterUnits()
{
    PrintingUnit_Finalize();
}

TVesdrinStartup::TVesdrinStartup(int& argc, char** argv) : FCoreUnits(argc, argv), FQt(argc, argv)
{
}
