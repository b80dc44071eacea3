#pragma once
// TPrintingForm: Vesdrin's one form. It is made as the wait window (no
// border, the wait text, centred), and its first showing starts the whole
// print, once: the reply "false", the job, the result dialog and (only after
// a print that went through) the reply "true". Closing the
// result dialog ends the program. Nothing waits for the window to be
// activated: a window manager may never activate a window started in the
// background, and without one nothing activates it at all. The form centres
// itself on the screen.
//
// Every failure names, under its result line, what failed and why: a print
// folder that is missing or not safe ("Печать не выполнена"), a job, reply
// or table file that is missing, damaged, unreadable or not a regular file of
// this user (PrintHandOff.h; "Печать не может быть выполнена"), a printer
// error (its box first, then "Печать не выполнена" and the error). The reply
// then stays false.
//
// The reply tells Corvello's watch that the job is done and printed: it stays
// false when the job could not be printed (no job, an empty table path, a
// missing or damaged table, no columns, a printer error), so the watch
// reports the failure. Without the print folder nothing is written.
//
// Unattended runs (the offscreen or minimal platform, or VESDRIN_UNATTENDED
// set): nobody can press a button. The result goes to stderr as
// "Vesdrin: Информация: <text>" and the form closes itself; message boxes
// (a printer error) go to stderr too and are answered with their default
// button (TStderrMessageBox).

#include "kdStartup.h"
#include "kdUiStartup.h"
#include "uiSeams.h"
#include "vclApplication.h"
#include "vclForms.h"
#include "wpStringUtils.h"

#include <QPointer>
#include <QPushButton>
#include <QString>

class TLabelW;

class TPrintingForm : public TVclForm {
    Q_OBJECT
public:
    explicit TPrintingForm(QWidget* parent = nullptr);

    // Borderless, the wait text, centred on the screen.
    void ShowWaitWindow();
    // The result dialog "Информация" with the text and an "Ok" button; at
    // least as wide as its title bar needs to show the caption whole.
    void ShowResult(const QString& text);
    // The result button: closes the form (the main form: the program ends).
    void OkButtonClick();

    bool Unattended() const { return FUnattended; }
    void SetUnattended(bool value) { FUnattended = value; }

    TLabelW* Label() const { return FLabel; }
    // The result's second line (where the pages went); nil until one was shown.
    TLabelW* NoteLabel() const { return FNoteLabel; }
    QPushButton* OkButton() const { return FOkButton.data(); }
    // How many runs started (never more than one) and whether the result is up.
    int RunCount() const { return FRunCount; }
    bool ResultShown() const { return FResultShown; }
    // The whole text of the result shown (its second line may be shown cut).
    const QString& ResultText() const { return FResultText; }

protected:
    void FormShow() override;
    void FormPaint(QPainter& canvas) override;

private:
    // Queued by the first showing: the job, once the wait window is drawn.
    void BeginRun();
    // The run itself, started once the wait window is up.
    void StartJob();
    void RunJob();
    int TextWidth(const QString& text) const;
    int TextHeight(const QString& text) const;

    TLabelW* FLabel = nullptr;
    TLabelW* FNoteLabel = nullptr;
    QPointer<QPushButton> FOkButton;
    bool FStarted = false;
    bool FJobPending = false;
    int FRunCount = 0;
    bool FResultShown = false;
    QString FResultText;
    bool FUnattended = false;
};

// The form's top-left at the screen's centre.
void CenterFormOnScreen(QWidget& form);

// The reply: section "Success", key Success = 1 or 0, the file replaced as
// a whole (UTF-8 with its mark, CR LF). False when it could not be written.
bool WriteSuccessFlag(const QString& replyPath, bool value);

// Reads the job and prints it. The result text for the user, and true only
// when the pages went to the printer. Printer errors pass on. A job that
// prints nothing gives "Печать не может быть выполнена" and, on the next
// line, what failed and why: the job or table file (missing, unreadable with
// the system's reason, damaged, not a regular file of this user) or the job's
// content (no table, no columns).
bool RunPrintJob(const QString& jobPath, QString& resultText);

// Nobody at the screen: the offscreen or minimal platform, or
// VESDRIN_UNATTENDED set to anything but "" or "0".
bool IsUnattendedRun();

// Message boxes for unattended runs: each goes to stderr as
// "Vesdrin: <caption>: <text>" and is answered with its default button.
// Installs itself for its lifetime.
class TStderrMessageBox : public IMessageBoxUi {
public:
    TStderrMessageBox();
    ~TStderrMessageBox() override;
    TStderrMessageBox(const TStderrMessageBox&) = delete;
    TStderrMessageBox& operator=(const TStderrMessageBox&) = delete;

    int ShowDialog(const QString& text, int kind, TMsgDlgButtons buttons, int defaultButton) override;
    int MessageBox(const QString& text, const QString& caption, unsigned flags) override;

private:
    IMessageBoxUi* FPrevious;
};

// Installs the printer's name comparison (CompareWide) as the library's
// (SetNameCompareHook, wpStringUtils.h) for its lifetime: ini sections and
// keys, string lists and command-line options are matched by it.
class TPrinterNameCompare {
public:
    TPrinterNameCompare();
    ~TPrinterNameCompare();
    TPrinterNameCompare(const TPrinterNameCompare&) = delete;
    TPrinterNameCompare& operator=(const TPrinterNameCompare&) = delete;

private:
    TNameCompareProc FPrevious;
};

// Start-up and shut-down of the printer's own units (after TCoreUnits, the
// Qt application and TUiUnits).
class TPrinterUnits {
public:
    TPrinterUnits();
    ~TPrinterUnits();
    TPrinterUnits(const TPrinterUnits&) = delete;
    TPrinterUnits& operator=(const TPrinterUnits&) = delete;
};

// Vesdrin's whole start-up, in this order, shut down in reverse: the name
// comparison first, so that the command line the library parses as it starts
// is matched by it as every later lookup is; then the library's units, the
// Qt application, the framework's units and the printer's units.
class TVesdrinStartup {
public:
    TVesdrinStartup(int& argc, char** argv);
    TVesdrinStartup(const TVesdrinStartup&) = delete;
    TVesdrinStartup& operator=(const TVesdrinStartup&) = delete;

private:
    TPrinterNameCompare FCompare;
    TCoreUnits FCoreUnits;
    TVclQtApplication FQt;
    TUiUnits FUiUnits;
    TPrinterUnits FPrinterUnits;
};
