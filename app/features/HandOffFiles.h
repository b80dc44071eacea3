#pragma once
// What the export and print hand-offs share: the hand-off folders in the
// user's private temporary folder (the same helper the table printer uses),
// saving the shown table before it is handed over, the started program's
// path, the reply file, and a program started and watched by its pid.
//
// A hand-off folder may have been open to others before it was narrowed to
// 0700, so its files are trusted only as regular files of this user: a job,
// row file or reply that is anything else (a link, a folder, another user's
// file) is refused before anything is written (HandOffRefusal), the files
// are written with the writer's hand-off rule (never through a link), and
// such a reply counts as no reply.

#include <QPointer>
#include <QString>
#include <QStringList>

#include "wpSystemFolders.h"

#include <sys/types.h>

#include <functional>

class QObject;
#include <QTimer>
class TDataGrid;

// Saves the shown table to its file before a hand-off names or copies it,
// through the ITableSaver seam (ProgramHost.h). False for an empty path.
bool SaveShownTable(TDataGrid& view, const QString& path);

// Relative names below GetUserTempFolder.
inline constexpr const char16_t* HandOffFolderName = u"Corvello";
inline constexpr const char16_t* PrintFolderName = u"Corvello/Printing";
inline constexpr const char16_t* ReplyFileName = u"success";

// The folder, created (mode 0700, each level checked) when missing; empty
// when it cannot be made safe, and *failure (when given) then says which
// level and why (what stands in its place, as the table printer tells it).
QString MakeHandOffFolder(TFolderFailure* failure = nullptr);
QString MakePrintFolder(TFolderFailure* failure = nullptr);
// The text for the user: text (%1 the folder, %2 the reason) filled from failure.
QString FolderFailureText(const char16_t* text, const TFolderFailure& failure);
// The print folder when it exists now (never created): the print watch asks
// this on every tick.
QString ExistingPrintFolder();

// The table file a view is saved to and handed over as: base folder + the
// view's file name; for a repayment view base folder + "Debt/debt" + the open
// debt's number. Empty when there is no base folder or no open debt.
QString TableFilePath(const TDataGrid& view);

// The started program's path: folder (empty: the program's own folder) +
// the program's file name.
QString HandOffProgramPath(const QString& folder, const QString& name);

// The reply "success" (section "Success", key `Success`). A reply that is
// not a regular file of this user is Missing: nobody we started wrote it.
enum class TReplyState { Missing, NoKey, False, True };
TReplyState ReadReply(const QString& path);

// Empty when every one of the names in folder may be used as a hand-off
// file (missing, or a regular file of this user); otherwise the text for the
// user about the first that may not.
QString HandOffRefusal(const QString& folder, const QStringList& names);

// A started program and its watch timer. The program is stopped only by the
// pid we started it with; a program that has ended is reaped.
class TWatchedProgram {
public:
    TWatchedProgram() = default;
    ~TWatchedProgram();
    TWatchedProgram(const TWatchedProgram&) = delete;
    TWatchedProgram& operator=(const TWatchedProgram&) = delete;

    // Creates the timer on first use (owned by owner when given, else by this
    // record), with onTick as its handler; sets the interval and disables it.
    QTimer* PrepareTimer(QObject* owner, int interval, std::function<void()> onTick);
    QTimer* Timer() const { return FTimer; }
    void Arm();
    void Disarm();
    bool Armed() const;

    // Starts the program without arguments; false when it could not be.
    bool Start(const QString& path);
    pid_t Pid() const { return FPid; }
    // True when our program was still running and has been stopped now;
    // false when none was started or it had already ended. Either way the
    // pid is forgotten and the process reaped.
    bool Stop();
    // Reaps our programs that have ended (so none stays a zombie while a
    // watch waits on).
    void Reap();

private:
    QPointer<QTimer> FTimer;
    bool FOwnTimer = false;
    pid_t FPid = 0;
};

// How long the watch timers wait: 100000 ms. Tests shorten it.
inline constexpr int DefaultWatchInterval = 100000;
int WatchInterval();
void SetWatchInterval(int milliseconds);
