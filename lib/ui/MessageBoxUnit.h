#pragma once
// TMessageBoxClass: the program's one way of telling the user something or
// asking a Yes/No question.
//
// Behind its entry points is the message-box seam (uiSeams.h). The real
// dialog is our own QDialog laid out by pixel: a builder makes an icon, one
// message label and the buttons in the toolkit's order with English title and
// captions; the rework then gives them the Russian texts, replaces the label
// by one TLabelW per CR LF line, sets the button row and centres the dialog
// over the active form, kept on its screen.
//
// The text stays UTF-16 all the way: a "ё" in a user's name is shown as "ё".

#include "SysObj2.h"
#include "uiSeams.h"

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

class QLabel;
class QPushButton;
class TLabelW;

// ---------------------------------------------------------------------------
// The rules of the layout, as pure functions.

// Joins the values with CR LF, with no break after the last.
QString JoinVariantLines(const QStringList& values);
// The text with every occurrence of ch deleted.
QString RemoveAllChars(const QString& text, QChar ch);
// The program's own texts break lines with a bare LF where the box breaks
// at CR LF: every LF not already after a CR becomes CR LF (the shown box
// does this before it lays the text out).
QString WithCrLfBreaks(const QString& text);
// The lines of a message: split at CR LF, the remainder is the last line
// (so a trailing CR LF gives an empty last line).
QStringList SplitMessageText(const QString& text);
// 1 plus every CR LF starting at positions 1 .. length-2 (1-based) when the
// text is longer than 2 characters: a break at the very end does not count.
int CountMessageLines(const QString& text);
// Vertical move of the message label: +2 for one line, -2 for two, -4 for more.
int MessageLabelShift(int lineCount);
// Space between the text and the buttons: 12 for one or two lines, else 10.
int ButtonGapBelowText(int lineCount);
// h + 2h div 3, h the caption's text height.
int MessageButtonHeight(int textHeight);
// The caption with its first '&' and every blank removed, in upper case.
QString NormalizeButtonCaption(const QString& caption);
// The button whose name matches the normalised caption; -1 for none.
int MatchButtonName(const QString& caption);
// The kind whose English title equals the caption (whole); -1 for none.
int MatchDialogTitle(const QString& caption);

// The tables: English (matched) and Russian (shown) titles by kind, button
// names (matched), the builder's English captions and the Russian captions.
QString EnglishDialogTitle(int kind);
QString RussianDialogTitle(int kind);
QString ButtonName(int button);
QString EnglishButtonCaption(int button);
QString RussianButtonCaption(int button);

// Gap of the button row: the first button's width div 3.
int ButtonRowGap(const QList<int>& widths);
// Row width: the buttons plus a gap between each pair.
int ButtonRowWidth(const QList<int>& widths);
// Left edges of the centred row: the first at (client width - row width) div 2
// (towards zero), each next a gap after the one before.
QList<int> CenterButtonRowLefts(const QList<int>& widths, int clientWidth);
// Client width: text width + 30, but never narrower than the button row with
// a gap on each side (so no button is cut off).
int MessageClientWidth(int textWidth, const QList<int>& buttonWidths);
// Top-left of a dialog of frameSize: its centre on the centre of the active
// form's frame (halves towards zero), or on the screen's centre without one;
// then kept on the screen, the top-left edge winning when it does not fit.
QPoint PlaceMessageDialog(const QSize& frameSize, const std::optional<QRect>& activeFormFrame, const QRect& screen);

// ---------------------------------------------------------------------------
// The dialog

class TMessageDialog : public QDialog {
    Q_OBJECT
public:
    explicit TMessageDialog(QWidget* parent = nullptr);

    // The result of Escape.
    int EscapeResult() const { return FEscapeResult; }
    void SetEscapeResult(int result) { FEscapeResult = result; }

    // The labels of the message lines (this dialog's own: a box opened while
    // another one is up never touches the other's labels).
    const QList<TLabelW*>& LineLabels() const { return FLineLabels; }
    QList<TLabelW*>& LineLabels() { return FLineLabels; }

    // The close box.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int FEscapeResult = mrCancel;
    QList<TLabelW*> FLineLabels;
};

// Name of the property of each button that holds its modal result.
inline constexpr char ModalResultProperty[] = "modalResult";

// The builder: the dialog with an icon (none for mtCustom), a message label
// named "Message" and one button per member of the set, in toolkit order,
// laid out from the dialog units of the application font, with the English
// title and captions. The default button (EffectiveDefaultButton) is default
// and focused; Escape gives Cancel's result, else No's, else OK's.
TMessageDialog* CreateMessageDialog(const QString& text, int kind, TMsgDlgButtons buttons, int defaultButton,
                                    QWidget* parent = nullptr);
// The line labels of the message: one TLabelW per line from the label's
// left and top, each the next after the one before plus 1 pixel; the label
// is hidden. A line wider than maxLineWidth is cut in the middle ("…"), so
// that a path of any length leaves the box on the screen. Returns the widest
// line's width plus the last line's left.
int SplitMessageLines(TMessageDialog& form, const QString& text, QWidget& label,
                      int maxLineWidth = std::numeric_limits<int>::max());
// Places the buttons in a centred row.
void CenterButtonRow(const QList<QPushButton*>& buttons, int clientWidth);
// Titles, captions, line labels, offsets, button sizes, the client size.
// The box never outgrows the screen it is shown on: long lines are cut,
// and lines that would push the buttons off the screen scroll in an area
// named "MessageScroll".
void ReworkMessageDialog(TMessageDialog& dialog);
// The room a message box has: the available area of the active form's
// screen, else the primary screen's.
QRect MessageScreenArea(const QWidget& dialog);
// What a window manager's frame may add around a box's client area.
inline constexpr int MessageFrameWidthAllowance = 24;
inline constexpr int MessageFrameHeightAllowance = 48;
// The active form, when there is one and it is visible.
QWidget* ActiveVisibleForm(const QWidget* except = nullptr);
// Moves the dialog over the active form (or the screen's centre) and onto
// that form's screen.
void PositionMessageDialog(QDialog& dialog, QWidget* activeForm);

// ---------------------------------------------------------------------------

class TMessageBoxClass : public TRefObject {
public:
    KD_CLASS(TMessageBoxClass)

    // Each blocks until the box is closed. DefaultButton is a button index;
    // one that is not in the set leaves the first button as default.
    void ShowInfo(const QString& message, int defaultButton = mbYes);
    void ShowError(const QString& message, int defaultButton = mbYes);
    // True only for Yes: No, Escape and the close box give false.
    bool Confirm(const QString& message, int defaultButton = mbYes);
    void ShowInfoLines(const QStringList& lines, int defaultButton = mbYes);
    void ShowErrorLines(const QStringList& lines, int defaultButton = mbYes);
    bool ConfirmLines(const QStringList& lines, int defaultButton = mbYes);
    // The builder behind them all; returns the modal result.
    int ShowDialog(const QString& text, int kind, TMsgDlgButtons buttons, int defaultButton);
};

// The global instance (from the unit's start-up to its shut-down; nil outside).
TMessageBoxClass* MessageBoxClass();

// Counted start-up and shut-down of the unit.
void InitializeMessageBoxUnit();
void FinalizeMessageBoxUnit();
