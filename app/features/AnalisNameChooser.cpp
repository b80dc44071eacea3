// The names chooser of the analysis page: see AnalisNameChooser.h.
#include "AnalisNameChooser.h"

#include "AnalisTexts.h"
#include "AnalisUnit.h"
#include "LabelW.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "kdTextLiteral.h"
#include "wpFileUtils.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// The toolkit's colours are BGR: 0xFF0000 is blue, 0x0000FF red.
constexpr TColor FocusedBoxColor = 0xFF0000;
constexpr TColor LeftBoxColor = 0x0000FF;

// Both WindowText and ButtonText are set, so the check box caption takes the colour whichever of
// the two roles the style paints it with. eventFilter calls this on every focus change of a box.
void SetTextColor(QWidget* w, TColor color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, ToQColor(color));
    p.setColor(QPalette::ButtonText, ToQColor(color));
    w->setPalette(p);
}

// The width the boxes of a list get: the list's inside, less room for its
// scroll bar, less three line steps (as the boxes were laid out).
int InnerWidth(const TChooserScrollBox* box)
{
    // Both frame edges are subtracted, and the vertical scroll bar's hinted width is always
    // reserved, whether the bar is shown or not. The result is clamped at zero. Example: width
    // 200, frame 1 and bar hint 17 give 200 - 2 - 17 = 181.
    return std::max(0, box->width() - 2 * box->frameWidth() - box->verticalScrollBar()->sizeHint().width());
}

// If the path is not a file, or the pixmap fails to load, an empty icon comes back, so the button
// simply has no glyph.
QIcon IconFrom(const QString& folder, const QString& name)
{
    const QString path = JoinPath(JoinPath(folder, QStringLiteral("Icons")), name);
    if (!QFileInfo(path).isFile())
        return QIcon();
    const QPixmap pixmap(path);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

} // namespace

TChooserLayout ChooserLayout(int w, int h, int margin, QSize button, int labelHeight)
{
    TChooserLayout l;
    // Example: w 500 and margin 10 give boxWidth (485 / 2) - 10 = 232, with integer division, and
    // rightLeft 500 - 10 - 5 - 232 = 253.
    const int boxWidth = std::max(0, (w - 15) / 2 - margin);
    const int rightLeft = w - margin - 5 - boxWidth;
    // Example: h 600, a button 30 high and labelHeight 16 give buttonTop 550, boxTop 38 + 16 + 3 =
    // 57 and boxHeight 550 - 20 - 57 = 473.
    const int buttonTop = h - 20 - button.height();
    const int labelTop = 8 + 25 + 5;  // under the two 25-pixel buttons at top 8
    const int boxTop = labelTop + labelHeight + 3;
    const int boxHeight = std::max(0, buttonTop - 20 - boxTop);
    l.KindsLabel = QRect(5, labelTop, boxWidth, labelHeight);
    l.NamesLabel = QRect(rightLeft, labelTop, boxWidth, labelHeight);
    l.KindBox = QRect(5, boxTop, boxWidth, boxHeight);
    l.NameBox = QRect(rightLeft, boxTop, boxWidth, boxHeight);
    // If the button is wider than its list, (boxWidth - button.width()) / 2 goes negative and the
    // button starts left of the list.
    l.AcceptButton = QRect(5 + (boxWidth - button.width()) / 2, buttonTop, button.width(), button.height());
    l.CancelButton = QRect(rightLeft + (boxWidth - button.width()) / 2, buttonTop, button.width(), button.height());
    return l;
}

TChooserScrollBox::TChooserScrollBox(QWidget* parent) : QScrollArea(parent)
{
    // The inner widget is not resized by the area. Fill and LayoutChooser set its height from the
    // box count, and that height sets the scroll range.
    setWidgetResizable(false);
    setBackgroundRole(QPalette::Base);
    QPalette p = palette();
    p.setColor(QPalette::Base, ToQColor(clBtnHighlight));
    p.setColor(QPalette::Window, ToQColor(clBtnHighlight));
    setPalette(p);
}

void TChooserScrollBox::wheelEvent(QWheelEvent* event)
{
    // A wheel notch is 120. Integer division drops any remainder, so a delta under 120 scrolls
    // nothing and is not carried over. Example: 240 gives 2 steps and moves the bar 8 pixels up.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    // A positive delta, the wheel turned away from the user, lowers the value and scrolls up.
    // QScrollBar clamps the value to its range.
    bar->setValue(bar->value() - 4 * steps);
    event->accept();
}

TAnalisChoiceForm::TAnalisChoiceForm(const QString& iconFolder, QWidget* parent) : TVclForm(parent)
{
    setObjectName(QStringLiteral("Form"));
    setWindowTitle(T(ModelTexts::AnalisChooserCaption));
    // This is only a starting size. LayoutChooser, run below and again on each resize and
    // activation, places the controls from the real client size.
    resize(500, 600);

    DeselectButton = new QToolButton(this);
    DeselectButton->setGeometry(6, 8, 25, 25);
    DeselectButton->setIcon(IconFrom(iconFolder, QStringLiteral("noselected.bmp")));
    SelectButton = new QToolButton(this);
    SelectButton->setGeometry(35, 8, 25, 25);
    SelectButton->setIcon(IconFrom(iconFolder, QStringLiteral("selected.bmp")));
    for (QToolButton* b : {DeselectButton, SelectButton}) {
        b->setAutoRaise(true);
        b->setIconSize(QSize(21, 21));
        b->setFocusPolicy(Qt::NoFocus);  // a speed button never takes the focus
    }
    // SetAllChecked changes the boxes with setChecked, which does not emit clicked, so KindClicked
    // does not run for them.
    connect(DeselectButton, &QToolButton::clicked, this, [this] { SetAllChecked(false); });
    connect(SelectButton, &QToolButton::clicked, this, [this] { SetAllChecked(true); });

    KindsLabel = new TLabelW(this);
    KindsLabel->SetTextW(T(ModelTexts::AnalisChooserKinds));
    NamesLabel = new TLabelW(this);
    NamesLabel->SetTextW(T(ModelTexts::AnalisChooserNames));
    KindBox = new TChooserScrollBox(this);
    KindBox->SetTag(0);
    NameBox = new TChooserScrollBox(this);
    NameBox->SetTag(1);
    // Each list gets an empty inner widget that parents its boxes. With auto-fill off, the scroll
    // area's palette shows behind them.
    for (TChooserScrollBox* box : {KindBox, NameBox}) {
        auto* inner = new QWidget;
        inner->setAutoFillBackground(false);
        box->setWidget(inner);
    }

    AcceptButton = new QPushButton(T(ModelTexts::ButtonAccept), this);
    CancelButton = new QPushButton(T(ModelTexts::ButtonCancel), this);
    SetCancelButton(CancelButton);
    connect(AcceptButton, &QPushButton::clicked, this, [this] {
        if (OnAccept)
            OnAccept();
    });
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        if (OnCancel)
            OnCancel();
    });
    // The step is the height of a sample text plus 3 pixels. Fill computes it again, because the
    // font can be set after construction, as BuildNameChooser does.
    FStep = QFontMetrics(font()).size(0, T(AnalisTexts::LineSample)).height() + 3;
    LayoutChooser();
}

TAnalisChoiceForm::~TAnalisChoiceForm() = default;

void TAnalisChoiceForm::FreeChecks()
{
    for (QCheckBox* c : FKindChecks)
        delete c;
    for (QCheckBox* c : FNameChecks)
        delete c;
    FKindChecks.clear();
    FNameChecks.clear();
    FNameTags.clear();
    FNamePairs.clear();
    // Both pointers pointed at boxes that were just deleted, so they are reset to null.
    FCurrentKind = FCurrentName = nullptr;
}

QCheckBox* TAnalisChoiceForm::AddCheck(TChooserScrollBox* box, const QString& text, int index)
{
    // Every box starts ticked and lives in the list's inner widget, so it scrolls with it.
    auto* check = new QCheckBox(text, box->widget());
    check->setChecked(true);
    // Example: FStep 19 and index 3 put the box at top 57. An inner width of 181 gives it 181 - 57
    // = 124 pixels.
    check->setGeometry(2, index * FStep, std::max(0, InnerWidth(box) - 3 * FStep), FStep);
    // The form watches each box's focus events (eventFilter).
    check->installEventFilter(this);
    check->show();
    return check;
}

void TAnalisChoiceForm::Fill(const TMemTable* kinds)
{
    // OpenNameChooser calls this on every opening, so the boxes are rebuilt from the table each
    // time, all ticked, and earlier ticks are lost.
    FreeChecks();
    // The line step comes from the text height of a sample word.
    FStep = QFontMetrics(font()).size(0, T(AnalisTexts::LineSample)).height() + 3;
    // A null table gives no rows. Both lists stay empty and HasNameChecks is false, so
    // CurrentParams applies no name filter.
    const int32_t rows = kinds ? kinds->RowCount() : 0;
    for (int32_t i = 0; i < rows; ++i) {
        const QString kind = ReadField(kinds, i, 0);
        QCheckBox* k = AddCheck(KindBox, kind, int(FKindChecks.size()));
        FKindChecks.push_back(k);
        connect(k, &QCheckBox::clicked, this, [this, k] { KindClicked(k); });
        // Field 0 holds the kind and fields 1 onwards its names. A row with a single field adds a
        // kind box with no names.
        const int32_t fields = ReadFieldCount(kinds->GetRow(i));
        for (int32_t f = 1; f < fields; ++f) {
            const QString name = ReadField(kinds, i, f);
            FNameChecks.push_back(AddCheck(NameBox, name, int(FNameChecks.size())));
            // Tag i + 1 equals the kind box's position plus one, which KindClicked works out
            // again. FNameChecks, FNameTags and FNamePairs grow together and stay parallel.
            FNameTags.push_back(int(i) + 1);
            FNamePairs.push_back(NameFilterKey(kind, name));
        }
    }
    for (TChooserScrollBox* box : {KindBox, NameBox}) {
        const int count = box == KindBox ? int(FKindChecks.size()) : int(FNameChecks.size());
        // The inner height is count * FStep + 2. Example: 10 boxes at step 19 give 192.
        box->widget()->resize(InnerWidth(box), count * FStep + 2);
    }
}

void TAnalisChoiceForm::KindClicked(QCheckBox* kind)
{
    const auto it = std::find(FKindChecks.begin(), FKindChecks.end(), kind);
    if (it == FKindChecks.end())
        return;
    // Example: the third kind box sits at position 2, giving tag 3, and every name box tagged 3
    // takes its state. setChecked emits no clicked signal, so there is no recursion.
    const int tag = int(it - FKindChecks.begin()) + 1;
    for (size_t i = 0; i < FNameChecks.size(); ++i)
        if (FNameTags[i] == tag)
            FNameChecks[i]->setChecked(kind->isChecked());
}

QSet<QString> TAnalisChoiceForm::TickedNames() const
{
    QSet<QString> seen;
    QSet<QString> ticked;
    // The boxes are walked in list order, so a key's first box decides. Example: a pair whose
    // first box is unticked and second ticked is left out.
    for (size_t i = 0; i < FNameChecks.size(); ++i) {
        const QString& pair = FNamePairs[i];
        if (seen.contains(pair))
            continue;  // a pair listed twice: its first box decides
        seen.insert(pair);
        if (FNameChecks[i]->isChecked())
            ticked.insert(pair);
    }
    return ticked;
}

void TAnalisChoiceForm::SetAllChecked(bool checked)
{
    for (QCheckBox* c : FKindChecks)
        c->setChecked(checked);
    for (QCheckBox* c : FNameChecks)
        c->setChecked(checked);
}

void TAnalisChoiceForm::FocusFirstBoxes()
{
    // When both lists have boxes, the name box takes the focus last and keeps it. An empty list
    // leaves its current box null.
    if (!FKindChecks.empty()) {
        FCurrentKind = FKindChecks.front();
        FCurrentKind->setFocus(Qt::OtherFocusReason);
    }
    if (!FNameChecks.empty()) {
        FCurrentName = FNameChecks.front();
        FCurrentName->setFocus(Qt::OtherFocusReason);
    }
}

void TAnalisChoiceForm::LayoutChooser()
{
    // Both buttons get the Accept button's hinted size, at least 75 pixels wide.
    const QSize button(std::max(75, AcceptButton->sizeHint().width()), AcceptButton->sizeHint().height());
    const TChooserLayout l = ChooserLayout(width(), height(), FMargin, button, KindsLabel->height());
    KindsLabel->move(l.KindsLabel.topLeft());
    NamesLabel->move(l.NamesLabel.topLeft());
    KindBox->setGeometry(l.KindBox);
    NameBox->setGeometry(l.NameBox);
    AcceptButton->setGeometry(l.AcceptButton);
    CancelButton->setGeometry(l.CancelButton);
    // After the lists move, each box keeps its height and takes the new inner width less three
    // steps, and the inner widget is resized as in Fill.
    for (TChooserScrollBox* box : {KindBox, NameBox}) {
        const std::vector<QCheckBox*>& checks = box == KindBox ? FKindChecks : FNameChecks;
        const int width = std::max(0, InnerWidth(box) - 3 * FStep);
        for (QCheckBox* c : checks)
            c->resize(width, c->height());
        box->widget()->resize(InnerWidth(box), int(checks.size()) * FStep + 2);
    }
}

bool TAnalisChoiceForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        auto* check = qobject_cast<QCheckBox*>(watched);
        // The lookup confirms that the watched object is still one of the live boxes, and tells
        // which list it is in.
        const bool kind = check && std::find(FKindChecks.begin(), FKindChecks.end(), check) != FKindChecks.end();
        const bool name = check && std::find(FNameChecks.begin(), FNameChecks.end(), check) != FNameChecks.end();
        if (kind || name) {
            if (event->type() == QEvent::FocusIn) {
                // Focus in colours the box, records it as its list's current box and scrolls the
                // list so that the box is in view.
                SetTextColor(check, FocusedBoxColor);
                (kind ? FCurrentKind : FCurrentName) = check;
                (kind ? KindBox : NameBox)->ensureWidgetVisible(check);
            } else {
                SetTextColor(check, LeftBoxColor);
            }
        }
    }
    // The filter never consumes an event, so every event is passed on.
    return TVclForm::eventFilter(watched, event);
}

void TAnalisChoiceForm::FormActivate()
{
    // Layout runs first, so that ensureWidgetVisible in the focus handling works on the final
    // geometry.
    LayoutChooser();
    FocusFirstBoxes();
    TVclForm::FormActivate();
}

void TAnalisChoiceForm::FormResize()
{
    LayoutChooser();
    TVclForm::FormResize();
}

void TAnalisChoiceForm::FormClose(TCloseAction& action)
{
    TVclForm::FormClose(action);
    // The action is forced to caHide after the base handler, so the form is kept and reused by the
    // next OpenNameChooser.
    action = caHide;
    // The boxes are freed before OnClosed runs, so TickedNames is empty from then on.
    FreeChecks();
    if (OnClosed)
        OnClosed();
}
