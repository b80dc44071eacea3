/*
 * Builds the clear-tables dialog from widgets placed by hand and sizes them from the font. The
 * constructor creates the widgets, then calls LayoutClearDialog, which sizes the list, buttons and
 * form and lets Relayout fit the list to its boxes and stretch the bevel. Request turns the shown
 * dates into day serials and collects the ticks. Accept checks the user's rights, asks for
 * confirmation, clears the period, and refreshes the page on show after either answer.
 */
#include "ClearDialogUnit.h"

#include "DolgUnit.h"
#include "FilterFormUnit.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "ItogiUnit.h"
#include "MainWindowTexts.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"

#include "kdTextLiteral.h"

#include "LabelW.h"
#include "MessageBoxUnit.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QPushButton>
#include <QStackedWidget>

namespace {

using namespace MainWindowTexts::ClearTexts;

// Left edge of the labels, pickers, list and recalculation box.
constexpr int Left = 25;
constexpr int LabelGap = 18;    // a label below the control above it
constexpr int ControlGap = 7;   // a control below its label
// Inset of the check boxes inside the list frame; Relayout also reuses it as the list's bottom
// margin.
constexpr int BoxLeft = 3;

// Days counted from 1899-12-30, so 1899-12-31 gives 1 and 1900-01-01 gives 2; earlier dates give
// negative numbers.
double SerialOf(const QDate& date)
{
    return double(QDate(1899, 12, 30).daysTo(date));
}

} // namespace

TClearDialog::TClearDialog(QWidget* mainForm) : TVclForm(mainForm), FMainForm(mainForm)
{
    setObjectName(QStringLiteral("ClearDialog"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(T(Caption));
    if (mainForm)
        setFont(mainForm->font());
    // The width of four digits is the padding unit for the list width and the button width.
    FW = QFontMetrics(font()).horizontalAdvance(QStringLiteral("9999"));

    FBevel = new QFrame(this);
    FBevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    FBevel->move(12, 9);
    FBevel->lower();

    // Running vertical cursor: each label and picker moves it down by its own height plus a gap,
    // so the widgets stack in call order.
    int top = LabelGap;
    auto label = [this, &top](int i, const char16_t* text) {
        FLabels[size_t(i)] = new TLabelW(this);
        FLabels[size_t(i)]->SetTextW(T(text));
        FLabels[size_t(i)]->move(Left, top);
        top += FLabels[size_t(i)]->height() + ControlGap;
    };
    auto picker = [this, &top] {
        auto* p = new TDateTimePicker(this);
        p->move(Left, top);
        top += p->sizeHint().height() + LabelGap;
        return p;
    };
    label(0, FromLabel);
    DateFrom = picker();
    label(1, ToLabel);
    DateTo = picker();
    label(2, TablesLabel);
    FList = new QFrame(this);
    FList->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    FList->setAutoFillBackground(true);
    FList->move(Left, top);
    // The boxes become children of the list frame and are stacked one box height apart by index.
    for (int i = 0; i < ClearTableCount; ++i)
        TableBoxes[size_t(i)] = AddClearTableCheckBox(T(Tables[i]), i);
    RecalcBox = new QCheckBox(T(Recalculate), this);
    AcceptButton = new QPushButton(T(Accept), this);
    AcceptButton->setDefault(true);
    // Enter accepts from the pickers and boxes too, not only on the button.
    SetDefaultButton(AcceptButton);
    CancelButton = new QPushButton(T(Cancel), this);
    connect(AcceptButton, &QPushButton::clicked, this, &TClearDialog::ClearDialogAccept);
    connect(CancelButton, &QPushButton::clicked, this, &TClearDialog::ClearDialogCancel);
    // Runs last because it measures every widget made above.
    LayoutClearDialog();
}

QCheckBox* TClearDialog::AddClearTableCheckBox(const QString& caption, int index)
{
    auto* box = new QCheckBox(caption, FList);
    box->adjustSize();
    // Box i sits at y = 3 + i × its height, e.g. 43 for index 2 with boxes 20 high.
    box->move(BoxLeft, BoxLeft + index * box->height());
    return box;
}

void TClearDialog::LayoutClearDialog()
{
    const QFontMetrics fm(font());
    // Uses the shared button height once MyTypeUi has started and set it; otherwise uses the
    // Accept button's own size hint.
    const int buttonHeight = MyTypeUiStarted() && MyTypeUi().ButtonHeight > 0 ? MyTypeUi().ButtonHeight
                                                                             : AcceptButton->sizeHint().height();
    int boxWidth = RecalcBox->sizeHint().width();
    for (QCheckBox* box : TableBoxes)
        boxWidth = std::max(boxWidth, box->sizeHint().width() + BoxLeft);
    // List width is the widest box plus its inset, plus two padding units.
    const int listWidth = boxWidth + 2 * FW;
    const int formWidth = 2 * Left + listWidth + 12;
    for (TDateTimePicker* p : {DateFrom, DateTo})
        p->resize(listWidth, p->sizeHint().height());
    for (QCheckBox* box : TableBoxes)
        box->resize(listWidth - 2 * BoxLeft, box->height());
    // Provisional height only; Relayout fits the list to its last box.
    FList->resize(listWidth, 7 * TableBoxes[0]->height());
    RecalcBox->setGeometry(Left, FList->y() + FList->height() + buttonHeight / 2, formWidth - 75,
                           fm.height() * 2);
    // Must run before the buttons are placed, because they are placed below the recalculation box
    // that it moves.
    Relayout();
    const int buttonWidth = std::max(AcceptButton->sizeHint().width(), CancelButton->sizeHint().width()) + FW / 2;
    AcceptButton->resize(buttonWidth, buttonHeight);
    CancelButton->resize(buttonWidth, buttonHeight);
    const int buttonTop = RecalcBox->y() + RecalcBox->height() + buttonHeight;
    // Cancel mirrors Accept, so both sit the same distance from their edges: with a form 300 wide
    // and buttons 80 wide, Accept goes at 100−40−12 = 48 and Cancel at 300−48−80 = 172.
    AcceptButton->move(formWidth / 3 - buttonWidth / 2 - 12, buttonTop);
    CancelButton->move(formWidth - AcceptButton->x() - buttonWidth, buttonTop);
    setFixedSize(formWidth, buttonTop + buttonHeight * 5 / 3);
}

void TClearDialog::Relayout()
{
    // The list holds its boxes with the same margin below as above.
    const QCheckBox* last = TableBoxes.back();
    // Height is the last box's bottom plus twice the first box's top plus 4; with boxes 20 high
    // and the last at index 5, that is 123 + 6 + 4 = 133.
    FList->resize(FList->width(), last->y() + last->height() + 2 * TableBoxes[0]->y() + 4);
    // Falls back to the size hint while the button has no positive height yet.
    const int buttonHeight = AcceptButton->height() > 0 ? AcceptButton->height() : AcceptButton->sizeHint().height();
    RecalcBox->move(RecalcBox->x(), FList->y() + FList->height() + buttonHeight / 2);
    // The bevel keeps its left offset as a margin on both sides and reaches 4 pixels below the
    // recalculation box.
    FBevel->resize(width() - 2 * FBevel->x(), RecalcBox->y() + RecalcBox->height() + 4 - FBevel->y());
}

void TClearDialog::FormShow()
{
    TVclForm::FormShow();
    // A new clear starts from today; a re-activation (after the question
    // box) keeps what the user chose.
    DateFrom->SetDate(QDate::currentDate());
    DateTo->SetDate(QDate::currentDate());
    RecalcBox->setChecked(false);
    // Over the main window as every dialog, with a window manager or
    // without one (that would leave it at the screen's corner).
    GeneralUi().CenterForm(FMainForm, this);
}

void TClearDialog::FormActivate()
{
    TVclForm::FormActivate();
    GeneralUi().HideEditors();
    // The focus is the form's: the first date is entered at each showing,
    // and a re-activation leaves it where the user put it.
    Relayout();
}

TClearRequest TClearDialog::Request() const
{
    TClearRequest r;
    r.From = SerialOf(DateFrom->Date());
    r.To = SerialOf(DateTo->Date());
    for (int i = 0; i < ClearTableCount; ++i)
        r.Tables[size_t(i)] = TableBoxes[size_t(i)]->isChecked();
    r.RecalculatePurses = RecalcBox->isChecked();
    return r;
}

void TClearDialog::ClearDialogAccept()
{
    // Without the rights the dialog closes and nothing is cleared or refreshed.
    if (!GeneralClass().AdministratorOrTold()) {
        Close();
        return;
    }
    // The request is read before the question box is shown.
    const TClearRequest request = Request();
    QStringList lines;
    for (const char16_t* line : Confirm)
        lines << T(line);
    if (MessageBoxClass()->ConfirmLines(lines, mbNo)) {
        // The search highlight is dropped before the rows it may point at are deleted.
        if (TFilterForm* filter = FilterForm())
            filter->ClearSearchHighlight();
        ClearTablesInPeriod(request);
    }
    // Runs after both answers; it also closes the dialog.
    RefreshAfterClear();
}

void TClearDialog::RefreshAfterClear()
{
    Close();
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    // Without a notebook the expenses page is assumed.
    const int page = ui.MainNotebook ? ui.MainNotebook->currentIndex() : PageRashod;
    TDataGrid* view = my.CurrentView();
    if (page <= PagePlan && view) {
        view->Repaint();
        // On the debts page the first data row below the fixed header row is selected when there
        // is one, and the repayments follow the grid's current row.
        if (view->Tag == TagDolg)
            if (TDrawGrid* grid = GridOf(view->Grid)) {
                if (grid->RowCount() > 1)
                    GeneralUi().SelectCell(grid, 1, 0);
                DolgClass().ShowDebtRepayments(grid->Row(), grid);
            }
    } else if (page == PageBase && view) {
        view->Repaint();
    }
    GeneralClass().ShowTotals(view);
    ItogiObject().ResizeTotalsPanels();
}

void TClearDialog::ClearDialogCancel()
{
    Close();
}
