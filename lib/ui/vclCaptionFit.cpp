#include "vclCaptionFit.h"

#include <QFontMetrics>
#include <QScreen>
#include <QWidget>

#include <algorithm>

int CaptionFitWidth(const QString& caption, const QFont& font)
{
    // The title bar's font is the window manager's, not the window's: the
    // usual one is the desktop's sans face, bold, at 8 pt (openbox's theme
    // default), which runs wider than the programs' condensed face; a
    // window manager that takes the window's own face in bold gets that
    // width. Beside the title go the icon, three buttons, the gaps between
    // them and the frame's padding: openbox with its usual theme takes 115 px
    // for them at a 13 px title line, and cuts the title in the middle when
    // less is left. Nine line heights leave some room over for themes with
    // larger buttons.
    QFont own = font;
    own.setBold(true);
    QFont title(QStringLiteral("Sans Serif"));
    title.setStyleHint(QFont::SansSerif);
    title.setBold(true);
    title.setPointSize(8);
    const QFontMetrics ownMetrics(own);
    const QFontMetrics titleMetrics(title);
    const int text = std::max(ownMetrics.horizontalAdvance(caption), titleMetrics.horizontalAdvance(caption));
    const int line = std::max(ownMetrics.height(), titleMetrics.height());
    return text + 9 * line + 16;
}

bool FitWindowToCaption(QWidget* window)
{
    if (!window || !window->isWindow() || window->minimumWidth() != window->maximumWidth())
        return false;
    const int need = CaptionFitWidth(window->windowTitle(), window->font());
    const int added = need - window->width();
    if (added <= 0)
        return false;
    // A layout places the children again at the new width by itself.
    if (!window->layout()) {
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow())
                child->move(child->x() + added / 2, child->y());
    }
    window->setFixedWidth(need);
    // A window already placed keeps its centre, on the screen.
    if (window->testAttribute(Qt::WA_Moved)) {
        int x = window->x() - added / 2;
        if (const QScreen* screen = window->screen())
            x = std::max(x, screen->availableGeometry().left());
        window->move(x, window->y());
    }
    return true;
}
