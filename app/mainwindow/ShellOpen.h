#pragma once
// The shell's "open this address" (a link, the help file) behind a seam: the
// program opens through the desktop's URL handler, tests script the outcome
// and record what was asked, so nothing is ever launched from a test.

#include <QString>
#include <QStringList>

class QWidget;

class IShellOpen {
public:
    virtual ~IShellOpen() = default;
    // Opens a URL or a local file path with the desktop's handler. False when
    // the desktop could not open it.
    virtual bool Open(const QString& target, QWidget* over) = 0;
};

// The current implementation (the desktop one unless a test installed its own).
IShellOpen& ShellOpen();
// Installs an implementation (nullptr: the desktop one); returns the previous one.
IShellOpen* SetShellOpen(IShellOpen* shell);

// The desktop's handler (QDesktopServices::openUrl). Plain paths become file URLs.
class TDesktopShellOpen : public IShellOpen {
public:
    bool Open(const QString& target, QWidget* over) override;
};

// For tests: installs itself for its lifetime, records every target and
// answers with Result.
class TScriptedShellOpen : public IShellOpen {
public:
    TScriptedShellOpen();
    ~TScriptedShellOpen() override;
    TScriptedShellOpen(const TScriptedShellOpen&) = delete;
    TScriptedShellOpen& operator=(const TScriptedShellOpen&) = delete;

    bool Open(const QString& target, QWidget* over) override;

    bool Result = true;
    QStringList Opened;

private:
    IShellOpen* FPrevious = nullptr;
};
