/*
 * Implements the hand-off helpers: the hand-off and print folders, the path a table is saved to,
 * the reading of a reply file, the refusal text for unusable files, and a started program with its
 * watch timer. PrepareTimer must run before Arm or Disarm have any effect. Start records the pid
 * that Stop later ends and forgets, and both Stop and Reap collect ended programs. One file-level
 * interval, changed by SetWatchInterval, is shared by every watch.
 */
#include "HandOffFiles.h"

#include "HandOffTexts.h"
#include "MyTypeUnit.h"
#include "kdAtomicFile.h"
#include "ProgramHost.h"
#include "kdIniFile.h"
#include "winExec.h"
#include "wpFileUtils.h"
#include "wpSystemFolders.h"

#include <QTimer>

namespace {

// The watch interval for every watch. SetWatchInterval replaces it, and a zero or negative value
// restores the default.
int GWatchInterval = DefaultWatchInterval;

} // namespace

bool SaveShownTable(TDataGrid& view, const QString& path)
{
    return !path.isEmpty() && Host<ITableSaver>().SaveShownTable(view, path);
}

QString MakeHandOffFolder(TFolderFailure* failure)
{
    return GetUserFolder(QString::fromUtf16(HandOffFolderName), false, failure);
}

QString MakePrintFolder(TFolderFailure* failure)
{
    return GetUserFolder(QString::fromUtf16(PrintFolderName), false, failure);
}

QString FolderFailureText(const char16_t* text, const TFolderFailure& failure)
{
    // The two-argument arg fills %1 with the failing path and %2 with the reason.
    return QString::fromUtf16(text).arg(failure.Path, FolderFailureReason(failure));
}

QString ExistingPrintFolder()
{
    return GetExistingUserFolder(QString::fromUtf16(PrintFolderName), false);
}

QString TableFilePath(const TDataGrid& view)
{
    const QString base = MyType().BaseFolder;
    if (base.isEmpty())
        return QString();
    // A repayment view has no file name of its own, so the open debt's number names it. For
    // example, debt 3 gives base + "Debt/debt3"; a negative RepaymentShown means no debt is open.
    if (view.Tag == TagVozvrat) {
        const int debt = MyType().RepaymentShown;
        if (debt < 0)
            return QString();
        return JoinPath(base, QStringLiteral("Debt/debt") + QString::number(debt));
    }
    if (view.FileName.isEmpty())
        return QString();
    return JoinPath(base, view.FileName);
}

QString HandOffProgramPath(const QString& folder, const QString& name)
{
    return JoinPath(folder.isEmpty() ? GetProgramFolder() : folder, name);
}

TReplyState ReadReply(const QString& path)
{
    // Anything but a regular file of this user is never parsed.
    if (CheckHandOffFile(path) != THandOffFileState::Own)
        return TReplyState::Missing;
    RefPtr<TIniFile> ini = TIniFile::Create();
    // A reply that cannot be read holds no key: the same as a program that
    // never answered.
    ini->LoadFromFile(path);
    // The section and the key share this one name.
    const QString name = QStringLiteral("Success");
    TIniSection* section = ini->FindSection(name);
    if (!section || !section->FindIdent(name))
        return TReplyState::NoKey;
    return ini->ReadBool(name, name, false) ? TReplyState::True : TReplyState::False;
}

QString HandOffRefusal(const QString& folder, const QStringList& names)
{
    using namespace HandOffTexts;
    for (const QString& name : names) {
        const QString path = JoinPath(folder, name);
        const char16_t* text = nullptr;
        // Missing and own files pass. The first other state ends the loop with its text, its %1
        // filled with the path.
        switch (CheckHandOffFile(path)) {
        case THandOffFileState::Missing:
        case THandOffFileState::Own: continue;
        case THandOffFileState::Link: text = FileIsLink; break;
        case THandOffFileState::NotRegular: text = FileNotRegular; break;
        case THandOffFileState::Foreign: text = FileForeign; break;
        case THandOffFileState::Unreadable: text = FileNoAccess; break;
        }
        return QString::fromUtf16(text).arg(path);
    }
    return QString();
}

TWatchedProgram::~TWatchedProgram()
{
    // Only a timer made without an owner is deleted here. The QPointer is null once the timer is
    // already gone.
    if (FOwnTimer && FTimer)
        delete FTimer.data();
}

QTimer* TWatchedProgram::PrepareTimer(QObject* owner, int interval, std::function<void()> onTick)
{
    if (!FTimer) {
        FTimer = new QTimer(owner);
        FOwnTimer = owner == nullptr;
        // The handler is connected only when the timer is created, so onTick from later calls is
        // dropped. Using the timer as context ends the connection with it.
        QObject::connect(FTimer, &QTimer::timeout, FTimer, std::move(onTick));
    }
    FTimer->setInterval(interval);
    // Stopped after every call, so a prepared timer waits for Arm.
    FTimer->stop();
    return FTimer;
}

void TWatchedProgram::Arm()
{
    if (FTimer)
        FTimer->start();
}

void TWatchedProgram::Disarm()
{
    if (FTimer)
        FTimer->stop();
}

bool TWatchedProgram::Armed() const
{
    return FTimer && FTimer->isActive();
}

bool TWatchedProgram::Start(const QString& path)
{
    const pid_t pid = StartProgram(path);
    if (pid == 0)
        return false;
    // A program of an earlier job that still runs is left alone (the user may
    // still be looking at it); ReapPrograms collects it once it ends.
    FPid = pid;
    return true;
}

bool TWatchedProgram::Stop()
{
    const pid_t pid = FPid;
    // Cleared first, so a second Stop finds no pid.
    FPid = 0;
    bool stopped = false;
    if (pid != 0 && IsProgramRunning(pid))
        stopped = StopProgram(pid);
    // Runs even when nothing was stopped, so earlier jobs' ended programs are collected.
    ReapPrograms();
    return stopped;
}

void TWatchedProgram::Reap()
{
    ReapPrograms();
}

int WatchInterval()
{
    return GWatchInterval;
}

void SetWatchInterval(int milliseconds)
{
    GWatchInterval = milliseconds > 0 ? milliseconds : DefaultWatchInterval;
}
