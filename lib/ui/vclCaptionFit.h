#pragma once
// The whole caption in a dialog's title bar. A window whose width the user
// cannot change has no other way to show a title longer than its content:
// the window manager shortens it in the middle. Every such window of the
// programs goes through FitWindowToCaption once its title and content are
// set (the base form at its showing, the message box before it places
// itself), so one measure serves them all.

#include <QFont>
#include <QString>

class QWidget;

// The client width a window needs for the whole of its caption in the title
// bar, beside the window's icon and its title-bar buttons.
int CaptionFitWidth(const QString& caption, const QFont& font);

// A window of fixed width narrower than CaptionFitWidth of its title is
// widened to it, and its child widgets move right by half the added width,
// so the content stays centred; a window already placed keeps its centre.
// Windows the user sizes are left alone.
// True when the window was widened.
bool FitWindowToCaption(QWidget* window);
