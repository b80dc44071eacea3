#include "vclControls.h"

#include "uiSeams.h"
#include "vclTexts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>

#include <algorithm>

bool IsWindowFocusReason(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

// ---------------------------------------------------------------------------
// TControlEvents

TControlEvents::TControlEvents(QWidget* control)
    : QObject(control), FControl(control), FHandlers(&FOwnHandlers), FHandleKeys(true)
{
    control->installEventFilter(this);
}

TControlEvents::TControlEvents(QWidget* control, TControlHandlers* handlers, bool handleKeys)
    : QObject(control), FControl(control), FHandlers(handlers), FHandleKeys(handleKeys)
{
    control->installEventFilter(this);
}

TControlEvents* TControlEvents::Find(const QWidget* control)
{
    if (!control)
        return nullptr;
    return control->findChild<TControlEvents*>(QString(), Qt::FindDirectChildrenOnly);
}

TControlEvents* TControlEvents::Attach(QWidget* control)
{
    if (TControlEvents* existing = Find(control))
        return existing;
    return new TControlEvents(control);
}

void TControlEvents::DoEnter()
{
    // A control of this window may still be marked entered: it lost the focus
    // while the window was inactive, when Qt tells nobody. It is left now,
    // before this one is entered, as the toolkit would have done.
    if (QWidget* window = FControl->window()) {
        const auto all = window->findChildren<TControlEvents*>();
        for (TControlEvents* other : all) {
            QPointer<TControlEvents> alive(other);
            // A control holding this one (a grid under its cell editor) is
            // not left: the focus stays inside it.
            if (alive && other != this && other->FEntered && other->FControl->window() == window &&
                !other->FControl->isAncestorOf(FControl))
                other->DoExit();
        }
    }
    if (FEntered)
        return;
    FEntered = true;
    if (FHandlers->OnEnter)
        FHandlers->OnEnter(FControl);
}

void TControlEvents::DoExit()
{
    if (!FEntered)
        return;
    // Cleared first: the handler may hide the control or show a box, and the
    // focus loss that causes must not run it again.
    FEntered = false;
    if (FHandlers->OnExit)
        FHandlers->OnExit(FControl);
}

void TControlEvents::Replay(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    FReplaying = true;
    QPointer<TControlEvents> alive(this);
    QCoreApplication::sendEvent(FControl, &press);
    if (alive)
        FReplaying = false;
}

void TControlEvents::ReplayChar(QChar c)
{
    Qt::Key key = Qt::Key_unknown;
    switch (c.unicode()) {
    case 8: key = Qt::Key_Backspace; break;
    case 9: key = Qt::Key_Tab; break;
    case 13: key = Qt::Key_Return; break;
    case 27: key = Qt::Key_Escape; break;
    default:
        if (c.unicode() < 0x80 && c.isLetterOrNumber())
            key = Qt::Key(c.toUpper().unicode());
        else if (c == QLatin1Char(' '))
            key = Qt::Key_Space;
        break;
    }
    Replay(key, Qt::NoModifier, QString(c));
}

bool TControlEvents::HandleKey(QKeyEvent* e)
{
    TControlHandlers& h = *FHandlers;
    if (!h.OnKeyDown && !h.OnKeyPress)
        return false;
    QPointer<QWidget> alive(FControl);
    const int vk = VirtualKeyOf(*e);
    const TShiftState shift = ShiftStateFromModifiers(e->modifiers());

    // true once the control's own action for the key is settled here
    bool ownSettled = false;
    if (vk != 0 && h.OnKeyDown) {
        int key = vk;
        h.OnKeyDown(FControl, key, shift);
        if (!alive)
            return true;
        if (key != vk) {
            ownSettled = true;
            if (key != 0) {
                Replay(Qt::Key(QtKeyFromVirtualKey(uint16_t(key))), e->modifiers(), QString());
                if (!alive)
                    return true;
            }
        }
    }

    const QString text = KeyPressTextOf(e);
    if (text.isEmpty())
        return ownSettled;
    QString typed;
    bool changed = false;
    for (QChar c : text) {
        QChar k = c;
        if (h.OnKeyPress) {
            h.OnKeyPress(FControl, k);
            if (!alive)
                return true;
        }
        if (k != c)
            changed = true;
        if (!k.isNull())
            typed += k;
    }
    if (!changed && !ownSettled)
        return false;
    for (QChar c : typed) {
        ReplayChar(c);
        if (!alive)
            return true;
    }
    return true;
}

void TControlEvents::PerformKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(FControl, &press);
}

bool TControlEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FControl)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        if (!FEntered)
            DoEnter();
        break;
    case QEvent::FocusOut: {
        if (IsWindowFocusReason(static_cast<QFocusEvent*>(event)->reason()))
            break;
        // Qt names the new focus before telling the old one. Focus that went
        // to another window (a list or calendar opening, a dialog) has not
        // moved between the controls of this one.
        const QWidget* next = QApplication::focusWidget();
        if (next && next->window() != FControl->window())
            break;
        // Nor has focus that went to a control inside this one.
        if (next && FControl->isAncestorOf(next))
            break;
        DoExit();
        break;
    }
    case QEvent::KeyPress:
        if (FHandleKeys && !FReplaying)
            return HandleKey(static_cast<QKeyEvent*>(event));
        break;
    default:
        break;
    }
    return false;
}

// ---------------------------------------------------------------------------
// TRadioGroup

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent) {}

TRadioGroup::~TRadioGroup() = default;

QRadioButton* TRadioGroup::Button(int index) const
{
    if (index < 0 || index >= int(FButtons.size()))
        return nullptr;
    return FButtons[size_t(index)];
}

void TRadioGroup::SetItems(const QStringList& items)
{
    FItems = items;
    for (QRadioButton* b : FButtons)
        delete b;
    FButtons.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        connect(b, &QRadioButton::toggled, this, [this, i](bool checked) { ButtonToggled(i, checked); });
        FButtons.push_back(b);
        b->show();
    }
    if (FItemIndex >= int(FButtons.size()))
        FItemIndex = int(FButtons.size()) - 1;
    if (FItemIndex >= 0) {
        FUpdating = true;
        FButtons[size_t(FItemIndex)]->setChecked(true);
        FUpdating = false;
    }
    ArrangeButtons();
}

void TRadioGroup::ButtonToggled(int index, bool checked)
{
    if (FUpdating || !checked)
        return;
    FItemIndex = index;
    if (!FMuted && OnClick)
        OnClick(this);
}

void TRadioGroup::CheckButton(int index)
{
    if (index >= 0) {
        FButtons[size_t(index)]->setChecked(true);
        return;
    }
    // Exclusive buttons cannot all be off; drop the exclusivity for a moment.
    for (QRadioButton* b : FButtons) {
        if (b->isChecked()) {
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
    }
}

void TRadioGroup::SetItemIndex(int index)
{
    index = std::clamp(index, -1, int(FButtons.size()) - 1);
    if (index == FItemIndex)
        return;
    FUpdating = true;
    CheckButton(index);
    FUpdating = false;
    FItemIndex = index;
    if (index >= 0 && !FMuted && OnClick)
        OnClick(this);
}

void TRadioGroup::SetColumns(int columns)
{
    columns = std::clamp(columns, 1, 16);
    if (columns == FColumns)
        return;
    FColumns = columns;
    ArrangeButtons();
}

// The toolkit's arrangement: columns of equal width, the items of a column
// spread evenly over the height under the caption.
void TRadioGroup::ArrangeButtons()
{
    const int count = int(FButtons.size());
    if (count == 0)
        return;
    const int textHeight = fontMetrics().height();
    const int perColumn = (count + FColumns - 1) / FColumns;
    const int buttonWidth = (width() - 10) / FColumns;
    const int space = height() - textHeight - 5;
    const int buttonHeight = space / perColumn;
    const int topMargin = textHeight + 1 + (space % perColumn) / 2;
    for (int i = 0; i < count; ++i) {
        const int left = (i / perColumn) * buttonWidth + 8;
        const int top = (i % perColumn) * buttonHeight + topMargin;
        FButtons[size_t(i)]->setGeometry(left, top, std::max(buttonWidth, 0), std::max(buttonHeight, 0));
    }
}

void TRadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    ArrangeButtons();
}

void TRadioGroup::changeEvent(QEvent* event)
{
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        ArrangeButtons();
}

// ---------------------------------------------------------------------------
// TTabControl

TTabControl::TTabControl(QWidget* parent) : QWidget(parent), FTabBar(new QTabBar(this))
{
    FTabBar->setExpanding(false);
    FTabBar->setDrawBase(false);
    connect(FTabBar, &QTabBar::currentChanged, this, &TTabControl::TabBarChanged);
}

TTabControl::~TTabControl() = default;

QStringList TTabControl::Tabs() const
{
    QStringList tabs;
    for (int i = 0; i < FTabBar->count(); ++i)
        tabs << FTabBar->tabText(i);
    return tabs;
}

void TTabControl::SetTabs(const QStringList& tabs)
{
    FSetting = true;
    while (FTabBar->count() > 0)
        FTabBar->removeTab(0);
    for (const QString& t : tabs)
        FTabBar->addTab(t);
    if (tabs.isEmpty())
        FTabIndex = -1;
    else
        FTabIndex = std::clamp(FTabIndex, 0, int(tabs.size()) - 1);
    if (FTabIndex >= 0)
        FTabBar->setCurrentIndex(FTabIndex);
    FSetting = false;
    LayoutTabs();
}

void TTabControl::SetTabIndex(int index)
{
    if (index < -1 || index >= FTabBar->count())
        return;
    FSetting = true;
    FTabIndex = index;
    if (index >= 0)
        FTabBar->setCurrentIndex(index);
    FSetting = false;
}

// Every user change (click, keys, wheel) ends here, after the bar has moved:
// the change is offered to OnChanging with the old index still reported, and
// undone when refused.
void TTabControl::TabBarChanged(int index)
{
    if (FSetting || index == FTabIndex)
        return;
    QPointer<TTabControl> alive(this);
    bool allow = true;
    if (OnChanging)
        OnChanging(this, allow);
    if (!alive)
        return;
    if (!allow) {
        FSetting = true;
        if (FTabIndex >= 0)
            FTabBar->setCurrentIndex(FTabIndex);
        FSetting = false;
        return;
    }
    FTabIndex = index;
    if (OnChange)
        OnChange(this);
}

QRect TTabControl::DisplayRect() const
{
    const int top = FTabBar->height();
    return QRect(0, top, width(), height() - top).adjusted(4, 4, -4, -4);
}

void TTabControl::LayoutTabs()
{
    const QSize hint = FTabBar->sizeHint();
    FTabBar->setGeometry(0, 0, std::min(hint.width(), width()), hint.height());
}

void TTabControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutTabs();
}

void TTabControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionTabWidgetFrame opt;
    opt.initFrom(this);
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    const int top = std::max(FTabBar->height() - overlap, 0);
    opt.rect = QRect(0, top, width(), height() - top);
    opt.tabBarSize = FTabBar->size();
    opt.shape = QTabBar::RoundedNorth;
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &p, this);
}

// ---------------------------------------------------------------------------
// TComboBox

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent)
{
    FEvents = new TControlEvents(this, this, true);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        if (FSetting == 0 && !isEditable() && OnChange)
            OnChange(this);
    });
    connect(this, &QComboBox::editTextChanged, this, [this](const QString&) {
        if (FSetting == 0 && isEditable() && OnChange)
            OnChange(this);
    });
    // A chosen item becomes current only after the list has hidden: the
    // close-up waits for it (see ListHidden).
    connect(this, &QComboBox::activated, this, [this](int) { FireCloseUp(); });
}

TComboBox::~TComboBox()
{
    // The handlers are members: the focus loss of QWidget's teardown must not reach them.
    delete FEvents;
}

void TComboBox::SetStyle(TComboBoxStyle style)
{
    ++FSetting;
    setEditable(style == csDropDown);
    --FSetting;
}

QStringList TComboBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void TComboBox::SetItems(const QStringList& items)
{
    ++FSetting;
    const QString text = currentText();
    clear();
    addItems(items);
    setCurrentIndex(-1);
    if (isEditable())
        setEditText(text);
    --FSetting;
}

void TComboBox::SetItemIndex(int index)
{
    ++FSetting;
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
    --FSetting;
}

void TComboBox::SetText(const QString& text)
{
    ++FSetting;
    if (isEditable())
        setEditText(text);
    else
        setCurrentIndex(findText(text, Qt::MatchExactly));
    --FSetting;
}

bool TComboBox::DroppedDown() const
{
    return FListWindow && FListWindow->isVisible();
}

void TComboBox::SetDroppedDown(bool dropped)
{
    if (dropped == DroppedDown())
        return;
    if (dropped) {
        if (!isVisible())
            return;
        showPopup();
        return;
    }
    hidePopup();
    FireCloseUp();
}

void TComboBox::showPopup()
{
    QPointer<TComboBox> alive(this);
    if (OnDropDown)
        OnDropDown(this);
    if (!alive)
        return;
    QComboBox::showPopup();
    // Installed after the list's own filter so that it runs first.
    view()->installEventFilter(this);
    QWidget* list = view()->window();
    if (list != FListWindow) {
        FListWindow = list;
        list->installEventFilter(this);
    }
}

void TComboBox::hidePopup()
{
    QComboBox::hidePopup();
}

void TComboBox::ListHidden()
{
    if (FCloseUpPending)
        return;
    // The list hides before an item chosen in it becomes current; the
    // close-up runs when that has happened (activated) or, when nothing was
    // chosen, from the event loop.
    FCloseUpPending = true;
    QMetaObject::invokeMethod(this, &TComboBox::FireCloseUp, Qt::QueuedConnection);
}

void TComboBox::FireCloseUp()
{
    if (!FCloseUpPending)
        return;
    FCloseUpPending = false;
    if (OnCloseUp)
        OnCloseUp(this);
}

// Keys while the list is down go to the list, not to the box. Return and
// Escape are taken here so that the box's handlers see them as the toolkit
// delivers them: key-down, the list closing (with the chosen item current),
// then the key-press.
bool TComboBox::ListKey(QKeyEvent* e)
{
    const int k = e->key();
    const bool closing = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape;
    if (e->type() == QEvent::ShortcutOverride) {
        if (!closing)
            return false;
        e->accept();
        return true;
    }
    QPointer<TComboBox> alive(this);
    const TShiftState shift = ShiftStateFromModifiers(e->modifiers());
    int key = VirtualKeyOf(*e);
    if (key != 0 && OnKeyDown) {
        OnKeyDown(this, key, shift);
        if (!alive)
            return true;
    }
    if (!closing)
        return key == 0;
    if (key != 0) {
        if (k != Qt::Key_Escape) {
            const QModelIndex index = view()->currentIndex();
            if (index.isValid() && (index.flags() & Qt::ItemIsEnabled))
                setCurrentIndex(index.row());
        }
        hidePopup();
        FireCloseUp();
        if (!alive)
            return true;
    }
    QChar c = k == Qt::Key_Escape ? QChar(27) : QChar(13);
    if (OnKeyPress)
        OnKeyPress(this, c);
    return true;
}

bool TComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FListWindow && event->type() == QEvent::Hide)
        ListHidden();
    else if (watched == view() && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride))
        return ListKey(static_cast<QKeyEvent*>(event));
    return QComboBox::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// TDateTimePicker

TDateTimePicker::TDateTimePicker(QWidget* parent) : QDateEdit(parent)
{
    // Digits and separators never follow the environment's locale.
    setLocale(QLocale::c());
    setDisplayFormat(QLatin1String(DateFormat));
    setCalendarPopup(true);
    setDateRange(QDate(1601, 1, 1), QDate(9999, 12, 31));
    ++FSetting;
    setDate(QDate::currentDate());
    --FSetting;
    FEvents = new TControlEvents(this, this, true);
    if (QCalendarWidget* calendar = calendarWidget()) {
        // The calendar page reads as the users know it: Russian month names,
        // weeks from Monday.
        calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        calendar->setFirstDayOfWeek(Qt::Monday);
        FCalendarWindow = calendar->window();
        FCalendarWindow->installEventFilter(this);
        if (auto* view = calendar->findChild<QAbstractItemView*>()) {
            FCalendarView = view;
            FCalendarView->installEventFilter(this);
            // The view takes its mouse events from its viewport, past the
            // view's own filters.
            FCalendarDays = view->viewport();
            FCalendarDays->installEventFilter(this);
        }
    }
    // The calendar sets each day the arrows pass: only the day picked is told.
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate&) {
        if (FSetting == 0 && !FBrowsing && OnChange)
            OnChange(this);
    });
    lineEdit()->installEventFilter(this);
}

TDateTimePicker::~TDateTimePicker()
{
    // The handlers are members: the focus loss of QWidget's teardown must not reach them.
    delete FEvents;
}

void TDateTimePicker::SetDate(const QDate& value)
{
    CancelTyping();
    ++FSetting;
    setDate(value);
    --FSetting;
    // A date put in while the field has the focus (a cell's editor opened
    // again) is typed over whole, as on entering it.
    if (hasFocus())
        SelectPart(0);
}

namespace {

// The parts of the dd.MM.yyyy text: where each starts and its digits.
constexpr int PartStart[3] = {0, 3, 6};
constexpr int PartLength[3] = {2, 2, 4};

bool IsDigitKey(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsPartSeparator(QChar c)
{
    return c == u'.' || c == u',' || c == u'/' || c == u'-' || c == u' ';
}

}  // namespace

int TDateTimePicker::PartAt(int position)
{
    return position < PartStart[1] ? 0 : position < PartStart[2] ? 1 : 2;
}

int TDateTimePicker::ShownPart() const
{
    // The part the caret or the selection starts in.
    const QLineEdit* edit = lineEdit();
    return PartAt(edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition());
}

void TDateTimePicker::SelectPart(int part)
{
    // Told to the editor, so that a step of the arrows acts on it.
    lineEdit()->setSelection(PartStart[part], PartLength[part]);
}

void TDateTimePicker::BeginTyping()
{
    FTyping = true;
    FTyped = Text();
    FTypedPart = ShownPart();
    FPartDigits.clear();
    FRun.clear();
    FRunOpen = true;
    FRunStart = FTypedPart;
}

void TDateTimePicker::EndTyping()
{
    if (!FTyping)
        return;
    FTyping = false;
    FPartDigits.clear();
    FRun.clear();
    FRunOpen = false;
}

// The field's text without the editor reading it back: its check would fix
// each part up to fit the others (31 over November, 29.02), and it remembers
// what it saw for the texts after. The part given
// (0-2) is selected, -1 selects nothing; once the typing is over the editor
// is told, so that a step of the arrows acts on the part shown.
void TDateTimePicker::ShowText(const QString& text, int selectedPart)
{
    QLineEdit* edit = lineEdit();
    const QValidator* check = edit->validator();
    {
        const QSignalBlocker block(edit);
        edit->setValidator(nullptr);
        edit->setText(text);
        edit->setValidator(check);
    }
    if (selectedPart < 0)
        return;
    const QSignalBlocker block(FTyping ? edit : nullptr);
    edit->setSelection(PartStart[selectedPart], PartLength[selectedPart]);
}

void TDateTimePicker::CancelTyping()
{
    if (!FTyping)
        return;
    const int part = FTypedPart;
    EndTyping();
    ShowText(Text(), part);
}

bool TDateTimePicker::FinishTyping()
{
    if (!FTyping)
        return true;
    const QString typed = FTyped;
    EndTyping();

    const QDate taken = QDate::fromString(typed, QLatin1String(DateFormat));
    // Either way what is typed next starts a new date from its day.
    if (taken.isValid() && taken >= minimumDate() && taken <= maximumDate()) {
        if (taken != date())
            setDate(taken);
        ShowText(Text(), 0);
        return true;
    }
    ShowText(Text(), 0);
    MessageBoxUi()->ShowDialog(RefusalText(typed), mtError, mbOKOnly, mbOK);
    return false;
}

QString TDateTimePicker::RefusalText(const QString& typed) const
{
    const QString format = QLatin1String(DateFormat);
    const bool shaped = typed.size() == 10 && typed[2] == u'.' && typed[5] == u'.' &&
                        std::all_of(typed.cbegin(), typed.cend(), [](QChar c) { return c == u'.' || IsDigitKey(c); });
    if (!shaped)
        return VclText(TxtNotADate).arg(typed);
    const int day = typed.left(2).toInt();
    const int month = typed.mid(3, 2).toInt();
    const int year = typed.mid(6).toInt();
    if (month < 1 || month > 12)
        return VclText(TxtNoSuchDate) + typed + VclText(TxtNoSuchMonth);
    if (year < minimumDate().year() || year > maximumDate().year() || QDate(year, month, 1) < minimumDate() ||
        QDate(year, month, 1) > maximumDate())
        return VclText(TxtDateOutOfRange).arg(typed, minimumDate().toString(format), maximumDate().toString(format));
    const int days = QDate(year, month, 1).daysInMonth();
    if (day < 1 || day > days)
        return VclText(TxtNoSuchDate) + typed + VclText(TxtNoSuchDay).arg(days);
    // A date that exists in a year the field takes, before or after its range.
    return VclText(TxtDateOutOfRange).arg(typed, minimumDate().toString(format), maximumDate().toString(format));
}

void TDateTimePicker::TypeDigit(QChar digit)
{
    if (!FTyping)
        BeginTyping();
    if (FRunOpen)
        FRun += digit;
    const int part = FTypedPart;
    const int length = PartLength[part];
    if (FPartDigits.size() == length) {
        // A digit past a year held whole: the run was a whole date.
        RetypeRunFromDay();
        return;
    }
    FPartDigits += digit;
    FTyped.replace(PartStart[part], length, FPartDigits.rightJustified(length, u'0'));
    if (FPartDigits.size() < length) {
        ShowText(FTyped, part);
        return;
    }
    if (part < 2) {
        FPartDigits.clear();
        FTypedPart = part + 1;
        ShowText(FTyped, FTypedPart);
        return;
    }
    ShowText(FTyped, part);
    // Begun in the month or the year, the digits may still be a whole date
    // typed from its day: the year is held until the typing ends or runs on.
    if (FRunOpen && FRunStart > 0)
        return;
    // The last digit: the whole text is there.
    FinishTyping();
}

void TDateTimePicker::TypeSeparator(QChar separator)
{
    if (FRunOpen)
        FRun += separator;
    // A separator after the year's digits, in a typing begun past the day:
    // the run was a whole date with its separators.
    if (FTypedPart == 2 && !FPartDigits.isEmpty() && FRunOpen && FRunStart > 0) {
        RetypeRunFromDay();
        return;
    }
    // The part typed so far is whole; the next digits go into the next part.
    if (!FPartDigits.isEmpty() && FTypedPart < 2) {
        FPartDigits.clear();
        ++FTypedPart;
        ShowText(FTyped, FTypedPart);
    }
}

// The run typed so far read again as a date typed from its day.
void TDateTimePicker::RetypeRunFromDay()
{
    const QString run = FRun;
    FTyped = Text();
    FTypedPart = 0;
    FPartDigits.clear();
    FRun.clear();
    FRunStart = 0;
    for (QChar c : run) {
        if (!FTyping)
            break;
        if (IsDigitKey(c))
            TypeDigit(c);
        else
            TypeSeparator(c);
    }
    if (FTyping)
        ShowText(FTyped, FTypedPart);
}

// A pasted text is typed whole: a date text or its eight digits.
bool TDateTimePicker::PasteText(const QString& text)
{
    QString digits = text.trimmed();
    if (digits.size() == 10 && digits[2] == u'.' && digits[5] == u'.')
        digits.remove(u'.');
    const bool all = digits.size() == 8 && std::all_of(digits.cbegin(), digits.cend(), IsDigitKey);
    if (!FTyping)
        BeginTyping();
    FTyped = all ? digits.left(2) + u'.' + digits.mid(2, 2) + u'.' + digits.mid(4) : text.trimmed().left(64);
    return FinishTyping();
}

bool TDateTimePicker::PasteClipboard()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? PasteText(clipboard->text()) : true;
}

QAction* TDateTimePicker::FindPasteAction(const QMenu* menu)
{
    // Named by newer Qt versions; known by its (translated) text otherwise.
    const QString paste = QLineEdit::tr("&Paste");
    for (QAction* action : menu->actions())
        if (action->objectName() == QLatin1String("edit-paste") || action->text().section(u'\t', 0, 0) == paste)
            return action;
    return nullptr;
}

QMenu* TDateTimePicker::CreateContextMenu()
{
    QLineEdit* edit = lineEdit();
    QMenu* menu = edit->createStandardContextMenu();
    // The field's own paste would hand the text to the editor's check, which
    // fixes a day up to fit the month; it goes the way of Ctrl+V instead.
    if (QAction* action = FindPasteAction(menu)) {
        QObject::disconnect(action, &QAction::triggered, edit, nullptr);
        connect(action, &QAction::triggered, this, [this] { PasteClipboard(); });
    }
    return menu;
}

void TDateTimePicker::contextMenuEvent(QContextMenuEvent* event)
{
    const QPointer<QMenu> menu = CreateContextMenu();
    menu->exec(event->globalPos());
    delete menu.data();
    event->accept();
}

// Typing keys; true when the key was taken here.
bool TDateTimePicker::TypeKey(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const QString text = event->text();
    if (plain && text.size() == 1 && IsDigitKey(text[0])) {
        TypeDigit(text[0]);
        return true;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteClipboard();
        return true;
    }
    const int key = event->key();
    if (plain && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End)) {
        // The arrows go from part to part, round from the year to the day
        // and back; Home and End to the day and the year. Before any typing
        // too: the caret never stands inside a part, where digits would go
        // into the part it happens to be in.
        const int from = FTyping ? FTypedPart : ShownPart();
        const int to = key == Qt::Key_Home ? 0 : key == Qt::Key_End ? 2 : (from + (key == Qt::Key_Left ? 2 : 1)) % 3;
        if (FTyping) {
            FPartDigits.clear();
            FRunOpen = false;
            FTypedPart = to;
            ShowText(FTyped, to);
        } else {
            SelectPart(to);
        }
        return true;
    }
    if (!FTyping)
        return false;
    if (plain && text.size() == 1 && IsPartSeparator(text[0])) {
        TypeSeparator(text[0]);
        return true;
    }
    if (event->key() == Qt::Key_Backspace) {
        FRunOpen = false;
        if (!FPartDigits.isEmpty()) {
            FPartDigits.chop(1);
            const int length = PartLength[FTypedPart];
            FTyped.replace(PartStart[FTypedPart], length, FPartDigits.rightJustified(length, u'0'));
            ShowText(FTyped, FTypedPart);
        }
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        CancelTyping();
        return false;
    }
    // Any other key ends the typing first; a refused text keeps the key from
    // acting (Enter would close a dialog with the old date).
    return !FinishTyping();
}

bool TDateTimePicker::DroppedDown() const
{
    return FCalendarWindow && FCalendarWindow->isVisible();
}

void TDateTimePicker::DropDown()
{
    if (!isVisible() || !isEnabled() || isReadOnly() || DroppedDown())
        return;
    if (!FinishTyping())
        return;
    QPointer<TDateTimePicker> alive(this);
    if (OnDropDown)
        OnDropDown(this);
    if (!alive)
        return;
    // The editor opens its calendar only from a press on its arrow; that
    // press is made here, at the arrow's place.
    QStyleOptionComboBox opt;
    opt.initFrom(this);
    opt.editable = true;
    opt.subControls = QStyle::SC_All;
    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
    const QPointF at = arrow.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QDateEdit::mousePressEvent(&press);
}

void TDateTimePicker::CloseUp()
{
    if (DroppedDown())
        FCalendarWindow->close();
}

void TDateTimePicker::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier);
    const bool f4 = event->key() == Qt::Key_F4 && mods == Qt::NoModifier;
    // Down opens the calendar too instead of stepping the date back.
    const bool down = event->key() == Qt::Key_Down && (mods == Qt::NoModifier || mods == Qt::AltModifier);
    if (f4 || down) {
        DropDown();
        event->accept();
        return;
    }
    if (TypeKey(event)) {
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void TDateTimePicker::focusInEvent(QFocusEvent* event)
{
    QDateEdit::focusInEvent(event);
    // Entered from the keyboard (Tab, Shift+Tab, a cell's editor opened),
    // its day is selected: a whole date typed replaces the whole date, and
    // the first arrow selects the part next to it. The editor's own choice
    // (the year after Shift+Tab) would put the first digits into the middle
    // of the date. A click selects the part it lands in once it is released.
    SelectPart(0);
}

void TDateTimePicker::focusOutEvent(QFocusEvent* event)
{
    // The editor's own focus loss would read the typed text back through
    // its check, which fixes it up: the typing is ended here first.
    FinishTyping();
    QDateEdit::focusOutEvent(event);
}

void TDateTimePicker::mousePressEvent(QMouseEvent* event)
{
    if (!FinishTyping())
        return;
    QDateEdit::mousePressEvent(event);
}

#if QT_CONFIG(wheelevent)
void TDateTimePicker::wheelEvent(QWheelEvent* event)
{
    if (!FinishTyping()) {
        event->accept();
        return;
    }
    QDateEdit::wheelEvent(event);
}
#endif

bool TDateTimePicker::focusNextPrevChild(bool next)
{
    if (!FinishTyping())
        return true;
    // Not the date editor's own: that one steps through the parts.
    return QWidget::focusNextPrevChild(next);
}

QValidator::State TDateTimePicker::validate(QString& input, int& pos) const
{
    // A whole text that names no date (one pasted from the field's menu) is
    // never fixed up into another date; it is not taken.
    if (input.size() == 10 && input[2] == u'.' && input[5] == u'.' &&
        !QDate::fromString(input, QLatin1String(DateFormat)).isValid())
        return QValidator::Intermediate;
    return QDateEdit::validate(input, pos);
}

bool TDateTimePicker::eventFilter(QObject* watched, QEvent* event)
{
    // A click in the field ends the typing; a refused text keeps the click
    // from moving into another part.
    if (watched == lineEdit() && FTyping &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) && !FinishTyping())
        return true;
    // A click selects the day, month or year it lands in, whether it enters
    // the field or the field had the focus: the same click and keys mean the
    // same. Digits typed next replace that part (a whole date typed is read
    // from its day all the same); with a bare cursor the editor refuses
    // every digit (the section would get too long).
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !lineEdit()->hasSelectedText())
        SelectPart(PartAt(lineEdit()->cursorPosition()));
    if (watched == FCalendarView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        FPicked = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
    }
    // A release over the days closes the calendar only on a day, which it
    // picks; a press anywhere else in or beside it (which closes it) picks none.
    if ((watched == FCalendarDays || watched == FCalendarWindow) && event->type() == QEvent::MouseButtonPress)
        FPicked = false;
    if (watched == FCalendarDays && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        FPicked = true;
    if (watched == FCalendarWindow && event->type() == QEvent::Show) {
        // The keys go to the calendar window's focus widget, the days. A
        // disabled field (a cell's editor put away, a window disabled under
        // a dialog) disables its calendar too, and Qt then takes that focus
        // from the days for good: every later opening would leave the keys
        // to the window, which knows Escape only. It is given back on every
        // opening, before Qt hands the focus to the window that opens.
        if (FCalendarView && FCalendarWindow->focusWidget() != FCalendarView)
            FCalendarView->setFocus(Qt::PopupFocusReason);
        FDropDate = date();
        FPicked = false;
        FBrowsing = true;
    }
    if (watched == FCalendarWindow && event->type() == QEvent::Hide && FBrowsing) {
        FBrowsing = false;
        QPointer<TDateTimePicker> alive(this);
        if (!FPicked) {
            // Closed without a pick: the day the arrows came to goes.
            ++FSetting;
            setDate(FDropDate);
            --FSetting;
        } else if (date() != FDropDate && OnChange) {
            OnChange(this);
        }
        if (alive && OnCloseUp)
            OnCloseUp(this);
    }
    return QDateEdit::eventFilter(watched, event);
}
