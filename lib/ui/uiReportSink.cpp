/*
 * Sends library reports to a message box when one can be shown, and otherwise to the sink that was
 * there before, or to stderr. InstallUiReportSink swaps the sink in under a reference count, and
 * the RemoveUiReportSink that brings the count back to zero restores the saved one.
 */
#include "uiReportSink.h"

#include "uiSeams.h"
#include "vclTexts.h"
#include "wpStringUtils.h"

#include <QApplication>
#include <QThread>

#include <unistd.h>

namespace {

int GInstallCount = 0;
bool GInstalled = false;
TReportProc GPreviousSink = nullptr;

// Loops because write may take fewer bytes than asked. It stops on an error or a zero return. The
// trailing newline is written in either case, and its result is discarded.
void WriteToStderr(const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= size_t(n);
    }
    (void)!::write(STDERR_FILENO, "\n", 1);
}

void PassOn(TReportKind kind, const std::string& text)
{
    if (GPreviousSink)
        GPreviousSink(kind, text);
    else
        WriteToStderr(text);
}

// A box needs a widget QApplication, not a plain QCoreApplication, that is not shutting down, with
// the caller on the application's thread.
bool CanShowBox()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return qobject_cast<const QApplication*>(app) && !QCoreApplication::closingDown() &&
           QThread::currentThread() == app->thread();
}

} // namespace

void ShowReportInMessageBox(TReportKind kind, const std::string& text)
{
    if (!CanShowBox()) {
        PassOn(kind, text);
        return;
    }
    // Also where a developer looks (the original wrote it to the debugger).
    WriteToStderr(text);
    const QString message = AnsiToWide(QByteArray::fromStdString(text), CP_UTF8);
    if (kind == TReportKind::Exception)
        MessageBoxUi()->MessageBox(message, VclText(TxtApplicationError), MB_TASKMODAL | MB_ICONERROR);
    else
        MessageBoxUi()->MessageBox(message, QString(), MB_ICONERROR);
}

bool InstallUiReportSink()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    // Only the first install saves the previous sink; later installs just count.
    if (GInstallCount++ == 0) {
        GPreviousSink = SetReportSink(&ShowReportInMessageBox);
        GInstalled = true;
    }
    return true;
}

void RemoveUiReportSink()
{
    if (GInstallCount > 0 && --GInstallCount == 0 && GInstalled) {
        SetReportSink(GPreviousSink);
        GPreviousSink = nullptr;
        GInstalled = false;
    }
}
