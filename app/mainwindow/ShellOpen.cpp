/*
 * Routes opening a target through one swappable IShellOpen: ShellOpen gives the installed one or a
 * local desktop opener, and a TScriptedShellOpen installs itself while alive and puts its
 * predecessor back on destruction, so nested ones must end in reverse order.
 */
#include "ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

IShellOpen* GShellOpen = nullptr;

}  // namespace

IShellOpen& ShellOpen()
{
    static TDesktopShellOpen desktop;  // stateless: no start-up order to keep
    return GShellOpen ? *GShellOpen : desktop;
}

IShellOpen* SetShellOpen(IShellOpen* shell)
{
    IShellOpen* previous = GShellOpen;
    GShellOpen = shell;
    return previous;
}

bool TDesktopShellOpen::Open(const QString& target, QWidget*)
{
    if (target.isEmpty())
        return false;
    // Text containing "://" is parsed as a URL; a plain path such as docs/help.html becomes a file
    // URL.
    const QUrl url = target.contains(QStringLiteral("://")) ? QUrl(target) : QUrl::fromLocalFile(target);
    return url.isValid() && QDesktopServices::openUrl(url);
}

TScriptedShellOpen::TScriptedShellOpen()
    : FPrevious(SetShellOpen(this))
{
}

TScriptedShellOpen::~TScriptedShellOpen()
{
    SetShellOpen(FPrevious);
}

bool TScriptedShellOpen::Open(const QString& target, QWidget*)
{
    Opened << target;
    return Result;
}
