/*
 * Builds, reworks, places and shows the application's modal message box. CreateMessageDialog lays
 * out an icon, a message label and a row of buttons in dialog units, with English titles and
 * captions. ReworkMessageDialog then walks the children in creation order: it swaps in texts from
 * the GRussian tables, splits the message into one TLabelW per CR LF line and recomputes the
 * spacing. When the text is too tall for the screen, it moves the lines into a scroll area.
 * PositionMessageDialog centres the box over the active form or the screen. TRealMessageBoxUi::Run
 * chains these steps and runs the dialog, and the shared TMessageBoxClass sends its calls through
 * MessageBoxUi().
 */
#include "MessageBoxUnit.h"

#include "LabelW.h"
#include "vclCaptionFit.h"
#include "vclForms.h"
#include "vclTexts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

// The four kinds with a title (warning, error, information, confirmation).
constexpr int TitledKinds = 4;

// Indexed by kind. MatchDialogTitle compares a title with these entries, and the match picks the
// GRussianTitles entry at the same index, so both tables must keep one order.
const char* const GEnglishTitles[TitledKinds] = {"Warning", "Error", "Information", "Confirm"};
const char16_t* const GRussianTitles[TitledKinds] = {
    TxtTitleWarning, TxtTitleError, TxtTitleInformation, TxtTitleConfirm,
};

// Indexed by button number. MatchButtonName compares upper-cased names with normalised captions,
// so each name must equal its GEnglishCaptions entry without '&' and blanks: "N&o to All" gives
// "NOTOALL", as does "NoToAll".
const char* const GButtonNames[MsgDlgButtonCount] = {
    "Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll", "Help",
};
// What the builder writes on its buttons, as the toolkit does: accelerators
// and blanks that the matching removes again.
const char* const GEnglishCaptions[MsgDlgButtonCount] = {
    "&Yes", "&No", "OK", "Cancel", "&Abort", "&Retry", "&Ignore", "&All", "N&o to All", "Yes to &All", "&Help",
};
// Uses the same order as GButtonNames, so the matched index picks the replacement caption.
const char16_t* const GRussianCaptions[MsgDlgButtonCount] = {
    TxtButtonYes,    TxtButtonNo,  TxtButtonOK,       TxtButtonCancel,   TxtButtonAbort, TxtButtonRetry,
    TxtButtonIgnore, TxtButtonAll, TxtButtonNoToAll, TxtButtonYesToAll, TxtButtonHelp,
};

// The builder's spacing in dialog units (a quarter of the average character
// width across, an eighth of the text height down).
constexpr int HorzMargin = 8;
constexpr int VertMargin = 8;
constexpr int HorzSpacing = 10;
constexpr int VertSpacing = 10;
constexpr int ButtonWidthUnits = 50;
constexpr int ButtonHeightUnits = 14;
constexpr int ButtonSpacingUnits = 4;
constexpr int IconSize = 32;

// Computes a * b / c rounded half away from zero, with the product in 64 bits. Example: MulDiv(8,
// 7, 4) = (56 + 2) / 4 = 14, and MulDiv(-3, 1, 2) = (-3 - 1) / 2 = -2.
int MulDiv(int a, int b, int c)
{
    const long long p = (long long)a * b;
    return int(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}

// Every kind other than warning, error and information, confirmation among them, gets the question
// icon.
QStyle::StandardPixmap IconOfKind(int kind)
{
    switch (kind) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtInformation:
        return QStyle::SP_MessageBoxInformation;
    default:
        return QStyle::SP_MessageBoxQuestion;
    }
}

// Example: value 500 in the inverted range 0..-100 gives max(min(500, -100), 0) = 0.
int ClampToRange(int value, int low, int high)
{
    // The upper bound first, so that the lower one wins when the range is
    // inverted (a dialog larger than the screen keeps its top-left visible).
    return std::max(std::min(value, high), low);
}

class TRealMessageBoxUi : public IMessageBoxUi {
public:
    // constexpr lets GRealUi below be constinit, so it is built at compile time and ready before
    // any dynamic initialisation.
    constexpr TRealMessageBoxUi() = default;
    int ShowDialog(const QString& text, int kind, TMsgDlgButtons buttons, int defaultButton) override;
    int MessageBox(const QString& text, const QString& caption, unsigned flags) override;

private:
    static int Run(const QString& text, int kind, TMsgDlgButtons buttons, int defaultButton,
                   const QString* caption);
};

constinit TRealMessageBoxUi GRealUi;

int TRealMessageBoxUi::Run(const QString& text, int kind, TMsgDlgButtons buttons, int defaultButton,
                           const QString* caption)
{
    // qobject_cast gives null when there is no application object or only a non-widget one; the
    // text then goes to stderr and the call answers mrCancel.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // No screen to show it on: keep the text where someone may read it.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return mrCancel;
    }
    QWidget* active = ActiveVisibleForm();
    // The form may go away while the box is up (its owner deletes it): only
    // free what still exists, also when showing fails.
    QPointer<TMessageDialog> dialog = CreateMessageDialog(WithCrLfBreaks(text), kind, buttons, defaultButton, active);
    // The guard deletes through the QPointer, which is null once the dialog has been deleted
    // elsewhere. The dialog is therefore freed whenever Run leaves, by return or by exception,
    // unless it is already gone.
    struct TFree {
        QPointer<TMessageDialog>& Dialog;
        ~TFree() { delete Dialog.data(); }
    } free{dialog};
    // The rework fixes the final size before positioning centres by that size. A caption passed by
    // MessageBox replaces the title that the rework set.
    ReworkMessageDialog(*dialog);
    if (caption)
        dialog->setWindowTitle(*caption);
    PositionMessageDialog(*dialog, active);
    // Returns the modal result given to done by a button, Escape or reject.
    return dialog->exec();
}

int TRealMessageBoxUi::ShowDialog(const QString& text, int kind, TMsgDlgButtons buttons, int defaultButton)
{
    return Run(text, kind, buttons, defaultButton, nullptr);
}

int TRealMessageBoxUi::MessageBox(const QString& text, const QString& caption, unsigned flags)
{
    return Run(text, KindOfFlags(flags), ButtonsOfFlags(flags), DefaultButtonOfFlags(flags), &caption);
}

// Counts nested InitializeMessageBoxUnit calls; GMessageBox exists while the count is above zero.
int GStartCount = 0;
TMessageBoxClass* GMessageBox = nullptr;

} // namespace

IMessageBoxUi* RealMessageBoxUi()
{
    return &GRealUi;
}

// ---------------------------------------------------------------------------
// Rules

QString JoinVariantLines(const QStringList& values)
{
    // Joins with CR LF, the separator that SplitMessageText and CountMessageLines look for.
    return values.join(QStringLiteral("\r\n"));
}

QString RemoveAllChars(const QString& text, QChar ch)
{
    QString result = text;
    result.remove(ch);
    return result;
}

QString WithCrLfBreaks(const QString& text)
{
    QString result;
    result.reserve(text.size() + text.count(u'\n'));
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Adds a CR before each LF that does not already follow one, so existing pairs are not
        // doubled: "a\nb\r\nc" becomes "a\r\nb\r\nc".
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            result += u'\r';
        result += text[i];
    }
    return result;
}

QStringList SplitMessageText(const QString& text)
{
    // Only CR LF separates lines: a lone LF or CR stays inside a line, and an empty text gives one
    // empty line.
    return text.split(QStringLiteral("\r\n"));
}

int CountMessageLines(const QString& text)
{
    int lines = 1;
    const qsizetype n = text.size();
    // Pairs that start in the last two positions are not counted, because i stops before n - 2:
    // "a\r\nb" gives 2, "a\r\n" gives 1, and texts of two characters or fewer give 1.
    if (n > 2)
        for (qsizetype i = 0; i + 2 < n; ++i)
            if (text[i] == u'\r' && text[i + 1] == u'\n')
                ++lines;
    return lines;
}

int MessageLabelShift(int lineCount)
{
    // Shifts the message label by the running line count: one line moves it down 2 pixels, two
    // lines up 2, more lines up 4.
    if (lineCount <= 1)
        return 2;
    if (lineCount == 2)
        return -2;
    return -4;
}

int ButtonGapBelowText(int lineCount)
{
    return lineCount <= 2 ? 12 : 10;
}

int MessageButtonHeight(int textHeight)
{
    // Example: a text height of 15 gives 15 + 30 / 3 = 25.
    return textHeight + 2 * textHeight / 3;
}

QString NormalizeButtonCaption(const QString& caption)
{
    QString s = caption;
    // Removes only the first '&', then every blank, then upper-cases: "Yes to &All" becomes
    // "YESTOALL".
    const qsizetype amp = s.indexOf(u'&');
    if (amp >= 0)
        s.remove(amp, 1);
    return RemoveAllChars(s, u' ').toUpper();
}

int MatchButtonName(const QString& caption)
{
    const QString key = NormalizeButtonCaption(caption);
    for (int b = 0; b < MsgDlgButtonCount; ++b)
        if (key == QString::fromLatin1(GButtonNames[b]).toUpper())
            return b;
    return -1;
}

int MatchDialogTitle(const QString& caption)
{
    for (int k = 0; k < TitledKinds; ++k)
        if (caption == QLatin1String(GEnglishTitles[k]))
            return k;
    return -1;
}

QString EnglishDialogTitle(int kind)
{
    return kind >= 0 && kind < TitledKinds ? QString::fromLatin1(GEnglishTitles[kind]) : QString();
}

QString RussianDialogTitle(int kind)
{
    return kind >= 0 && kind < TitledKinds ? VclText(GRussianTitles[kind]) : QString();
}

QString ButtonName(int button)
{
    return button >= 0 && button < MsgDlgButtonCount ? QString::fromLatin1(GButtonNames[button]) : QString();
}

QString EnglishButtonCaption(int button)
{
    return button >= 0 && button < MsgDlgButtonCount ? QString::fromLatin1(GEnglishCaptions[button]) : QString();
}

QString RussianButtonCaption(int button)
{
    return button >= 0 && button < MsgDlgButtonCount ? VclText(GRussianCaptions[button]) : QString();
}

int ButtonRowGap(const QList<int>& widths)
{
    // The gap is a third of the first button's width: widths {75, 75} give 25, and the row is then
    // 75 + 75 + 25 = 175.
    return widths.isEmpty() ? 0 : widths.front() / 3;
}

int ButtonRowWidth(const QList<int>& widths)
{
    int width = 0;
    for (int w : widths)
        width += w;
    if (widths.size() > 1)
        width += ButtonRowGap(widths) * int(widths.size() - 1);
    return width;
}

QList<int> CenterButtonRowLefts(const QList<int>& widths, int clientWidth)
{
    QList<int> lefts;
    const int gap = ButtonRowGap(widths);
    // Centres the row in clientWidth: widths {75, 75} in 300 start at (300 - 175) / 2 = 62, giving
    // lefts 62 and 162. A row wider than the client starts at a negative left.
    int left = (clientWidth - ButtonRowWidth(widths)) / 2;
    for (int w : widths) {
        lefts.append(left);
        left += w + gap;
    }
    return lefts;
}

int MessageClientWidth(int textWidth, const QList<int>& buttonWidths)
{
    // Takes the text plus 30, or the row with a gap on each side, whichever is larger: text 100
    // with widths {75, 75} gives max(130, 175 + 50) = 225.
    return std::max(textWidth + 30, ButtonRowWidth(buttonWidths) + 2 * ButtonRowGap(buttonWidths));
}

QPoint PlaceMessageDialog(const QSize& frameSize, const std::optional<QRect>& activeFormFrame, const QRect& screen)
{
    const int w = frameSize.width();
    const int h = frameSize.height();
    int left;
    int top;
    if (activeFormFrame) {
        const QRect& f = *activeFormFrame;
        // Matches centres with the active form's frame, else with the screen area; the clamps then
        // keep the whole frame on the area, and the top-left wins when it does not fit.
        left = f.x() + f.width() / 2 - w / 2;
        top = f.y() + f.height() / 2 - h / 2;
    } else {
        left = screen.x() + (screen.width() - w) / 2;
        top = screen.y() + (screen.height() - h) / 2;
    }
    left = ClampToRange(left, screen.x(), screen.x() + screen.width() - w);
    top = ClampToRange(top, screen.y(), screen.y() + screen.height() - h);
    return QPoint(left, top);
}

// ---------------------------------------------------------------------------
// The dialog

TMessageDialog::TMessageDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setModal(true);
}

void TMessageDialog::reject()
{
    // Every reject path, the close button among them, answers mrCancel whatever buttons exist; a
    // bare Escape is caught earlier in keyPressEvent.
    done(mrCancel);
}

void TMessageDialog::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Escape gives FEscapeResult, which CreateMessageDialog sets. Other keys, Return
    // for the default button among them, go to QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        done(FEscapeResult);
        return;
    }
    QDialog::keyPressEvent(event);
}

TMessageDialog* CreateMessageDialog(const QString& text, int kind, TMsgDlgButtons buttons, int defaultButton,
                                    QWidget* parent)
{
    auto* dialog = new TMessageDialog(parent);
    dialog->setObjectName(QStringLiteral("MessageDlg"));
    // Titled kinds get an English title that ReworkMessageDialog later recognises and replaces;
    // other kinds show the application name.
    dialog->setWindowTitle(kind >= 0 && kind < TitledKinds ? EnglishDialogTitle(kind)
                                                           : QCoreApplication::applicationName());
    const QFontMetrics fm(dialog->font());
    // Dialog units from the average width of the Latin letters.
    const int averageWidth = fm.horizontalAdvance(
                                 QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    const int textHeight = fm.height();
    // Example with an average width of 7 and a text height of 16: the margins are MulDiv(8, 7, 4)
    // = 14 across and MulDiv(8, 16, 8) = 16 down.
    const int hMargin = MulDiv(HorzMargin, averageWidth, 4);
    const int vMargin = MulDiv(VertMargin, textHeight, 8);
    const int hSpacing = MulDiv(HorzSpacing, averageWidth, 4);
    const int vSpacing = MulDiv(VertSpacing, textHeight, 8);
    const int buttonSpacing = MulDiv(ButtonSpacingUnits, averageWidth, 4);

    int messageLeft = hMargin;
    int contentBottom = vMargin;
    // Only titled kinds get an icon. The message then starts to its right, and the content reaches
    // at least the icon's bottom.
    if (kind >= 0 && kind < TitledKinds) {
        auto* icon = new QLabel(dialog);
        icon->setObjectName(QStringLiteral("Image"));
        icon->setPixmap(dialog->style()->standardIcon(IconOfKind(kind), nullptr, dialog).pixmap(IconSize, IconSize));
        icon->setGeometry(hMargin, vMargin, IconSize, IconSize);
        messageLeft = hMargin + IconSize + hSpacing;
        contentBottom = vMargin + IconSize;
    }

    const QStringList lines = SplitMessageText(text);
    int textWidth = 0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, fm.horizontalAdvance(line));
    auto* message = new QLabel(dialog);
    message->setObjectName(QStringLiteral("Message"));
    message->setTextFormat(Qt::PlainText);
    message->setText(text);
    // The label is one text height per CR LF line and as wide as the widest line; the rework reads
    // its text and position.
    message->setGeometry(messageLeft, vMargin, textWidth, int(lines.size()) * textHeight);
    contentBottom = std::max(contentBottom, message->y() + message->height());

    // Escape answers Cancel if that button is present, else No, else OK, even when OK is not among
    // the buttons.
    const int escapeButton = (buttons & ButtonBit(mbCancel)) ? mbCancel
                             : (buttons & ButtonBit(mbNo))   ? mbNo
                                                             : mbOK;
    dialog->SetEscapeResult(ButtonModalResult(escapeButton));
    const int focused = EffectiveDefaultButton(buttons, defaultButton);
    QList<QPushButton*> row;
    QList<int> widths;
    const int buttonWidth = MulDiv(ButtonWidthUnits, averageWidth, 4);
    const int buttonHeight = MulDiv(ButtonHeightUnits, textHeight, 8);
    for (int b = 0; b < MsgDlgButtonCount; ++b) {
        if (!(buttons & ButtonBit(b)))
            continue;
        auto* button = new QPushButton(EnglishButtonCaption(b), dialog);
        button->setObjectName(ButtonName(b));
        const int result = ButtonModalResult(b);
        button->setProperty(ModalResultProperty, result);
        // A button takes at least the dialog-unit width, and more when its caption without '&'
        // plus 8 pixels needs more.
        const int captionWidth = fm.horizontalAdvance(RemoveAllChars(EnglishButtonCaption(b), u'&')) + 8;
        button->resize(std::max(buttonWidth, captionWidth), buttonHeight);
        // A button whose result is mrNone gets no connection and does not close the dialog.
        if (result != mrNone)
            QObject::connect(button, &QPushButton::clicked, dialog, [dialog, result] { dialog->done(result); });
        if (b == focused) {
            button->setDefault(true);
            button->setFocus();
        }
        row.append(button);
        widths.append(button->width());
    }
    // This row uses buttonSpacing between buttons; ReworkMessageDialog later recentres it with its
    // own gap, a third of the first width.
    const int rowWidth = widths.isEmpty() ? 0 : [&] {
        int w = buttonSpacing * int(widths.size() - 1);
        for (int x : widths)
            w += x;
        return w;
    }();
    const int clientWidth = std::max(messageLeft + textWidth, rowWidth) + hMargin;
    const int buttonTop = contentBottom + vSpacing;
    int left = (clientWidth - rowWidth) / 2;
    for (QPushButton* button : row) {
        button->move(left, buttonTop);
        left += button->width() + buttonSpacing;
    }
    // The client height is the buttons' top plus their height and the bottom margin.
    dialog->resize(clientWidth, buttonTop + buttonHeight + vMargin);
    return dialog;
}

int SplitMessageLines(TMessageDialog& form, const QString& text, QWidget& label, int maxLineWidth)
{
    // Lines stack from the message label's top, one pixel apart, each a TLabelW at the label's
    // left; the label itself is hidden at the end.
    int top = label.y();
    int widest = 0;
    TLabelW* last = nullptr;
    for (const QString& line : SplitMessageText(text)) {
        auto* lineLabel = new TLabelW(&form);
        lineLabel->setGeometry(label.x(), top, lineLabel->width(), label.height());
        const QFontMetrics fm(lineLabel->LabelFont());
        // The exact text, not its code page 1251 form, which would turn
        // every character outside ASCII and А..я (a user's "ё") into "?".
        lineLabel->SetTextW(maxLineWidth < std::numeric_limits<int>::max() && fm.horizontalAdvance(line) > maxLineWidth
                                ? fm.elidedText(line, Qt::ElideMiddle, std::max(maxLineWidth, 1))
                                : line);
        // An empty line sizes nothing: it would keep the whole message's
        // height and push the lines after it into the buttons.
        if (line.isEmpty())
            lineLabel->resize(lineLabel->width(), QFontMetrics(lineLabel->LabelFont()).height());
        // Lines are appended in order, and the scroll step in ReworkMessageDialog relies on the
        // first and last being the top and bottom lines.
        form.LineLabels().append(lineLabel);
        top = lineLabel->y() + lineLabel->height() + 1;
        widest = std::max(widest, lineLabel->width());
        last = lineLabel;
    }
    label.hide();
    // Returns the right edge of the widest line in dialog coordinates, since all lines share one
    // left, or 0 when there are no lines.
    return widest + (last ? last->x() : 0);
}

void CenterButtonRow(const QList<QPushButton*>& buttons, int clientWidth)
{
    QList<int> widths;
    for (const QPushButton* b : buttons)
        widths.append(b->width());
    const QList<int> lefts = CenterButtonRowLefts(widths, clientWidth);
    for (qsizetype i = 0; i < buttons.size(); ++i)
        buttons[i]->move(lefts[i], buttons[i]->y());
}

void ReworkMessageDialog(TMessageDialog& dialog)
{
    // A title that exactly matches an English one is replaced by the RussianDialogTitle text; any
    // other title stays.
    const int kind = MatchDialogTitle(dialog.windowTitle());
    if (kind >= 0)
        dialog.setWindowTitle(RussianDialogTitle(kind));

    // This is the margin under the buttons when there are none; each button resets it to two
    // thirds of its height.
    int bottomMargin = 42;
    int lineCount = 1;
    int referenceBottom = 0;
    int lastButtonBottom = 0;
    int textWidth = 0;
    QList<QPushButton*> row;
    const QFontMetrics fm(dialog.font());
    // The line labels join the children as they are made: walk the ones of now.
    const QObjectList children = dialog.children();
    // Relies on Qt keeping children in creation order. The icon and message labels come before the
    // buttons, so referenceBottom and lineCount are final when the buttons are placed.
    for (QObject* child : children) {
        if (auto* button = qobject_cast<QPushButton*>(child)) {
            row.append(button);
            const int match = MatchButtonName(button->text());
            if (match >= 0)
                button->setText(RussianButtonCaption(match));
            const int h = fm.height();
            const int top = referenceBottom + ButtonGapBelowText(lineCount);
            button->setGeometry(button->x(), top, button->width(), MessageButtonHeight(h));
            lastButtonBottom = button->y() + button->height();
            // Example: a 25-pixel button leaves 25 * 2 / 3 = 16 pixels under it.
            bottomMargin = button->height() * 2 / 3;
        } else if (auto* label = qobject_cast<QLabel*>(child)) {
            if (!label->pixmap().isNull()) {
                // Moves the icon up 4 pixels; its bottom becomes the reference until the message
                // label replaces it.
                label->move(label->x(), label->y() - 4);
                referenceBottom = label->y() + label->height();
            } else {
                const QString text = label->text();
                // lineCount starts at 1, so it becomes the message's number of CR LF lines; the
                // label shift and the gap under the text both depend on it.
                lineCount += CountMessageLines(text) - 1;
                label->move(label->x(), label->y() + MessageLabelShift(lineCount));
                referenceBottom = label->y() + label->height();
                // Lines may take the screen width less the frame allowance, 30 pixels and the
                // label's left, but never less than 50.
                const int maxClientWidth = MessageScreenArea(dialog).width() - MessageFrameWidthAllowance;
                textWidth = SplitMessageLines(dialog, text, *label, std::max(maxClientWidth - 30 - label->x(), 50));
            }
        }
    }
    QList<int> widths;
    for (const QPushButton* b : row)
        widths.append(b->width());
    int clientWidth = MessageClientWidth(textWidth, widths);
    // The height is the last button's bottom plus the margin. textWidth from SplitMessageLines is
    // already a right edge, to which MessageClientWidth adds 30.
    int clientHeight = lastButtonBottom + bottomMargin;
    const int maxClientHeight = MessageScreenArea(dialog).height() - MessageFrameHeightAllowance;
    QList<TLabelW*>& lines = dialog.LineLabels();
    // Scrolling needs more than one line and at least one button, which stays in sight below the
    // view.
    if (clientHeight > maxClientHeight && lines.size() > 1 && !row.isEmpty()) {
        // Too many lines for the screen: they scroll, the buttons stay in sight.
        const int gap = ButtonGapBelowText(lineCount);
        const int tail = clientHeight - row.front()->y();  // the buttons and the margin under them
        const int left = lines.front()->x();
        const int top = lines.front()->y();
        const int bottom = lines.back()->y() + lines.back()->height();
        int contentWidth = 0;
        for (const TLabelW* l : lines)
            contentWidth = std::max(contentWidth, l->width());
        auto* content = new QWidget;
        // The content widget is as big as the lines' bounding box, and each line keeps its offset
        // from the first line's top-left.
        content->resize(contentWidth, bottom - top);
        for (TLabelW* l : lines) {
            const QPoint at = l->pos() - QPoint(left, top);
            l->setParent(content);
            l->move(at);
            l->show();
        }
        auto* scroll = new QScrollArea(&dialog);
        scroll->setObjectName(QStringLiteral("MessageScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setWidget(content);
        const int bar = dialog.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
        // The view fills the height left after the gap and the button tail, but always shows at
        // least one text height, even if the box then exceeds the screen.
        const int viewHeight = std::max(maxClientHeight - top - gap - tail, fm.height());
        scroll->setGeometry(left, top, contentWidth + bar, viewHeight);
        scroll->show();
        const int buttonTop = top + viewHeight + gap;
        for (QPushButton* b : row)
            b->move(b->x(), buttonTop);
        clientHeight = buttonTop + tail;
        // Widens the client for the view, its scroll bar and 15 more pixels when that is wider
        // than before.
        clientWidth = std::max(clientWidth, scroll->x() + scroll->width() + 15);
    }
    // Centring comes after every width change and uses a gap of a third of the first button's
    // width.
    CenterButtonRow(row, clientWidth);
    dialog.setFixedSize(clientWidth, clientHeight);
    // Wide enough for the whole title too ("Сообщение" over a short text),
    // before the box is placed over the active form.
    FitWindowToCaption(&dialog);
}

QRect MessageScreenArea(const QWidget& dialog)
{
    QScreen* screen = nullptr;
    // Uses the screen of the active form when that form is visible and is not this dialog, else
    // the primary screen, and with no screen at all an 800 x 600 area.
    if (QWidget* active = ActiveVisibleForm(&dialog))
        screen = active->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

QWidget* ActiveVisibleForm(const QWidget* except)
{
    QWidget* active = QApplication::activeWindow();
    if (!active || active == except || !active->isVisible())
        return nullptr;
    return active;
}

void PositionMessageDialog(QDialog& dialog, QWidget* activeForm)
{
    std::optional<QRect> formFrame;
    QMargins frame;
    QScreen* screen = nullptr;
    if (activeForm && activeForm->isVisible()) {
        const QRect f = activeForm->frameGeometry();
        const QRect g = activeForm->geometry();
        formFrame = f;
        // The form's frame thickness on each side serves as the dialog's frame until the dialog's
        // own window reports one.
        frame = QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
        screen = activeForm->screen();
    }
    // The window system knows the dialog's own frame once its window exists
    // (a window manager may tell only after mapping it; then the active
    // form's frame is the best estimate). Asking for it marks the dialog
    // native, and Qt then gives every widget of the form under it a window of
    // its own, unless told not to: such a window takes the clicks over it.
    const bool kept = QCoreApplication::testAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    // Creates the native window while sibling creation is off, then puts the setting back as it
    // was.
    dialog.winId();
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, kept);
    if (const QWindow* window = dialog.windowHandle()) {
        const QMargins own = window->frameMargins();
        if (!own.isNull())
            frame = own;
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    // The frame size is the client size grown by the margins. PlaceMessageDialog returns the
    // frame's top-left, from which the margins give the client's.
    const QSize frameSize = dialog.size().grownBy(frame);
    const QPoint place = PlaceMessageDialog(frameSize, formFrame, area);
    // The client's position, so the result does not depend on whether the
    // toolkit already counts the frame in move(); setting it also marks the
    // dialog as placed, so Qt does not centre it again.
    dialog.setGeometry(QRect(place + QPoint(frame.left(), frame.top()), dialog.size()));
}

// ---------------------------------------------------------------------------

void TMessageBoxClass::ShowInfo(const QString& message, int defaultButton)
{
    ShowDialog(message, mtInformation, mbOKOnly, defaultButton);
}

void TMessageBoxClass::ShowError(const QString& message, int defaultButton)
{
    ShowDialog(message, mtError, mbOKOnly, defaultButton);
}

bool TMessageBoxClass::Confirm(const QString& message, int defaultButton)
{
    return ShowDialog(message, mtConfirmation, mbYesNo, defaultButton) == mrYes;
}

void TMessageBoxClass::ShowInfoLines(const QStringList& lines, int defaultButton)
{
    ShowInfo(JoinVariantLines(lines), defaultButton);
}

void TMessageBoxClass::ShowErrorLines(const QStringList& lines, int defaultButton)
{
    ShowError(JoinVariantLines(lines), defaultButton);
}

bool TMessageBoxClass::ConfirmLines(const QStringList& lines, int defaultButton)
{
    return Confirm(JoinVariantLines(lines), defaultButton);
}

int TMessageBoxClass::ShowDialog(const QString& text, int kind, TMsgDlgButtons buttons, int defaultButton)
{
    return MessageBoxUi()->ShowDialog(text, kind, buttons, defaultButton);
}

TMessageBoxClass* MessageBoxClass()
{
    return GMessageBox;
}

void InitializeMessageBoxUnit()
{
    // Only the first of nested calls creates the object.
    if (GStartCount++ == 0)
        GMessageBox = new TMessageBoxClass;
}

void FinalizeMessageBoxUnit()
{
    // A call without a matching Initialize does nothing. The last call clears the global before
    // releasing it, so MessageBoxClass returns null from then on.
    if (GStartCount > 0 && --GStartCount == 0) {
        TMessageBoxClass* box = GMessageBox;
        GMessageBox = nullptr;
        ReleaseRef(box);
    }
}
