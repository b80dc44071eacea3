/*
 * Builds the calculator form: a framed display line, 24 tag-ordered buttons laid out in columns,
 * and a PanelM frame whose label shows the memory mark in the hidden first button's place. Mouse
 * presses on the buttons (caught by eventFilter) and keys typed into the display both reach
 * PressButton. PressButton hands the display's caret and selection to TCalcLogic, presses the tag,
 * then copies back the shown text, caret and mark. The display never takes text directly: every
 * typed character is cleared, and Delete and Insert are dropped. FormCreate creates the buttons
 * and attaches the key handlers.
 */
#include "CalcUnit.h"

#include "LabelW.h"
#include "MainWindowTexts.h"
#include "vclControls.h"

#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

namespace {

// Indexed by tag, so the order follows the enum, which runs down each column in turn.
const char16_t* const ButtonCaptions[TCalcLogic::ButtonCount] = {
    u"M", u"MC", u"MR", u"MS", u"M+",
    u"7", u"4", u"1", u"0",
    u"8", u"5", u"2", u",",
    u"9", u"6", u"3", u"+/-",
    u"Del", u"*", u"+", u"=",
    u"C", u"/", u"-",
};

// Where the display and its frame sit; everything else follows from them.
constexpr int BevelLeft = 8;
constexpr int BevelTop = 8;
constexpr int EditLeft = 16;
constexpr int EditTop = 16;
constexpr int EditHeight = 21;

// Flash time in milliseconds, shared by every calculator form through FlashTime and SetFlashTime.
int GFlashTime = 100;

}  // namespace

int TCalcForm::FlashTime()
{
    return GFlashTime;
}

void TCalcForm::SetFlashTime(int ms)
{
    GFlashTime = ms;
}

TCalcForm::TCalcForm(QWidget* parent)
    : TVclForm(parent)
{
    setWindowTitle(QString::fromUtf16(MainWindowTexts::CalcCaption));
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetPosition(TPosition::poMainFormCenter);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->move(BevelLeft, BevelTop);

    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The width 100 is provisional; CreateButtons resizes the display to span the button columns.
    Edit->setGeometry(EditLeft, EditTop, 100, EditHeight);
    // The display changes only through the calculator: no pasting or
    // dropping text into it. Its length limit is the calculator's (results
    // may be longer than an entry).
    Edit->setContextMenuPolicy(Qt::NoContextMenu);
    Edit->setAcceptDrops(false);
    Edit->setText(QStringLiteral("0"));

    PanelM = new QFrame(this);
    PanelM->setObjectName(QStringLiteral("PanelM"));
    PanelM->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FPanelMLabel = new TLabelW(PanelM);
    FPanelMLabel->setParent(PanelM);

    // Refused keys sound the system beep.
    FCalc.OnBeep = [] { Beep(); };
}

TCalcForm::~TCalcForm() = default;

QString TCalcForm::PanelMCaption() const
{
    return FPanelMLabel->TextW();
}

void TCalcForm::FormCreate()
{
    CreateButtons();
    TControlEvents* events = TControlEvents::Attach(Edit);
    events->OnKeyPress() = [this](QObject*, QChar& key) { EditKeyPress(key); };
    events->OnKeyDown() = [this](QObject*, int& key, TShiftState shift) { EditKeyDown(key, shift); };
    TVclForm::FormCreate();
}

void TCalcForm::CreateButtons()
{
    QFont bold = font();
    bold.setBold(true);
    // The first row starts 3 pixels below the display.
    const int firstTop = EditTop + EditHeight + 3;
    int left = EditLeft;
    int top = firstTop;
    int right = 0;
    for (int tag = 0; tag < TCalcLogic::ButtonCount; ++tag) {
        auto* b = new QPushButton(QString::fromUtf16(ButtonCaptions[tag]), this);
        b->setObjectName(QStringLiteral("Button%1").arg(tag));
        b->setProperty("Tag", tag);
        b->setFont(bold);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        const int width = tag == TCalcLogic::TagEquals ? WideButtonWidth : ButtonWidth;
        b->setGeometry(left, top, width, ButtonHeight);
        b->installEventFilter(this);
        // ButtonWidth is used even for the wide "=", so the display ends at the normal buttons'
        // right edge.
        right = std::max(right, left + ButtonWidth);
        FButtons[size_t(tag)] = b;
        // The memory column has five cells, the others four, one row lower.
        if (tag >= TCalcLogic::TagMPlus && (tag - TCalcLogic::TagMPlus) % 4 == 0) {
            left += ColumnStep;
            top = firstTop + RowStep;
        } else {
            top += RowStep;
        }
    }
    QPushButton* mark = FButtons[TCalcLogic::TagMemoryMark];
    mark->hide();
    // PanelM takes the hidden memory-mark cell's place.
    PanelM->setGeometry(mark->geometry());

    Edit->resize(right - EditLeft, EditHeight);
    const QPushButton* mplus = FButtons[TCalcLogic::TagMPlus];
    const int bevelWidth = Edit->width() + 2 * BevelLeft + 3;
    // M+ is the lowest cell because the memory column has five cells. QRect::bottom() is the last
    // pixel row, hence the +1, plus a 3-pixel margin.
    const int bevelBottom = mplus->geometry().bottom() + 1 + 3;
    Bevel1->resize(bevelWidth, bevelBottom - BevelTop);
    // The frame is lowered so it is drawn behind the display and the buttons.
    Bevel1->lower();
    setFixedSize(BevelLeft + bevelWidth + BevelLeft, bevelBottom + BevelTop);
}

void TCalcForm::FormActivate()
{
    FCalc.Reset();
    ShowState();
    Edit->setFocus();
    Edit->setCursorPosition(int(Edit->text().size()));
    TVclForm::FormActivate();
}

void TCalcForm::ShowState()
{
    Edit->setText(FCalc.Shown());
    Edit->setCursorPosition(FCalc.Caret());
    const QString mark = FCalc.MemoryMark() ? QString::fromUtf16(MainWindowTexts::CalcMemoryMark) : QString();
    // The label is re-centred only when the mark changes, and is hidden when empty.
    if (FPanelMLabel->TextW() != mark) {
        FPanelMLabel->SetTextW(mark);
        FPanelMLabel->AdjustSize();
        FPanelMLabel->move((PanelM->width() - FPanelMLabel->width()) / 2,
                           (PanelM->height() - FPanelMLabel->height()) / 2);
        FPanelMLabel->setVisible(!mark.isEmpty());
    }
}

void TCalcForm::FlashButton(QPushButton* button)
{
    // Shown as the default button for a moment, without stopping the program.
    button->setDefault(true);
    // The button is the timer's context, so a button destroyed before the timeout is not touched.
    QTimer::singleShot(GFlashTime, button, [button] { button->setDefault(false); });
}

void TCalcForm::PressButton(QPushButton* button)
{
    FlashButton(button);
    // The selection is passed along so that a digit replaces it.
    if (Edit->hasSelectedText())
        FCalc.SetSelection(Edit->selectionStart(), int(Edit->selectedText().size()));
    else
        FCalc.SetSelection(Edit->cursorPosition(), 0);
    FCalc.Press(button->property("Tag").toInt());
    ShowState();
    // The display keeps the focus so that keys keep reaching EditKeyDown and EditKeyPress; the
    // caret is placed again after focusing.
    Edit->setFocus();
    Edit->setCursorPosition(FCalc.Caret());
}

void TCalcForm::ButtonMouseDown(QPushButton* button)
{
    PressButton(button);
}

void TCalcForm::PressButtonByKey(QPushButton* button)
{
    PressButton(button);
}

bool TCalcForm::eventFilter(QObject* watched, QEvent* e)
{
    // A double click also presses, so a quick second click counts as a second press.
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
        for (QPushButton* b : FButtons) {
            if (b == watched) {
                // Acts on the press, left button only; the button never takes the focus.
                if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
                    ButtonMouseDown(b);
                return true;
            }
        }
    }
    return TVclForm::eventFilter(watched, e);
}

void TCalcForm::EditKeyDown(int& key, TShiftState shift)
{
    FSwallowPress = false;
    // Only Ctrl counts here: with Shift or Alt held as well, the key is not a memory shortcut.
    if ((shift & (ssShift | ssAlt | ssCtrl)) == ssCtrl) {
        const int tag = TCalcLogic::TagOfCtrlKey(key);
        if (tag >= 0) {
            key = 0;
            // Ctrl+M would otherwise also type Enter ("=").
            FSwallowPress = true;
            PressButton(FButtons[size_t(tag)]);
            return;
        }
    }
    // Keys that would edit the display behind the calculator's back.
    if (key == VK_DELETE || key == VK_INSERT)
        key = 0;
}

void TCalcForm::EditKeyPress(QChar& key)
{
    const QChar c = key;
    key = QChar();  // nothing is typed into the display directly
    if (FSwallowPress) {
        FSwallowPress = false;
        return;
    }
    // Escape (27) closes the form instead of being a button.
    if (c.unicode() == 27) {
        Close();
        return;
    }
    const int tag = TCalcLogic::TagOfChar(c);
    // Characters without a button are dropped.
    if (tag >= 0)
        PressButtonByKey(FButtons[size_t(tag)]);
}
