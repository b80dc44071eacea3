#pragma once
// SingleInstance: only one copy of Corvello runs per user.
// (Copies of different sessions share no runtime folder; one data folder
// still has one writer through the log-in form's DataFolderLock.)
//
// The running copy holds an exclusive flock on "<name>.lock" in the user's
// runtime folder (GetUserRuntimeFolder: $XDG_RUNTIME_DIR, else the private
// temporary folder) for as long as the process lives; the descriptor is
// close-on-exec, so a program it starts (the table printer) never inherits
// the lock. Beside the lock a local socket "<name>.socket" waits for later
// copies. A lock held by anyone else, an outside `flock` included, makes
// this copy the second one.
//
// main() decides this before any file or form work:
//
//     TSingleInstance instance;
//     if (!instance.Acquire(SingleInstanceName)) {
//         instance.ActivateRunningCopy();   // the first copy raises its window
//         return 0;                         // no message, no file touched
//     }
//     ... start-up ...
//     instance.SetActivationHandler([&] { raise and alert the window on show });
//
// The second copy opens the lock file (it exists already) and the socket, and
// writes nothing else. When no private folder can be made for the lock the
// copy runs (a program that can never start is worse than two copies).

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

// The lock's name: the named mutex of the program.
inline constexpr const char16_t* SingleInstanceName = u"h1e2s3t4o5v6a7r8";

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(QObject* parent = nullptr);
    ~TSingleInstance() override;
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // Takes the lock. True: this is the only copy (the lock is held and the
    // socket listens from now on). False: another process holds the lock.
    bool Acquire(const QString& name);
    bool Held() const { return FFd >= 0; }

    // The second copy: asks the running copy to show its window. False when
    // no running copy answered within the time (an outside lock holder).
    bool ActivateRunningCopy(int timeoutMs = 2000);

    // Called, on the GUI thread, when a later copy asks. Without a handler
    // the request is dropped.
    void SetActivationHandler(std::function<void()> handler);

    // The lock file and the socket path for a name (empty without a folder).
    static QString LockPath(const QString& name);
    static QString ServerPath(const QString& name);

private:
    void ConnectionArrived();

    int FFd = -1;
    QString FName;
    QLocalServer* FServer = nullptr;
    std::function<void()> FHandler;
};
