/*
 * Runs the main window's tool-bar buttons and the drag of the border between the page and the
 * lower panel. AttachToolbarButtons connects each button to a member that is reached through the
 * global instance at click time. Those members open the helper dialog with a job tag, or delete a
 * row, name or column, choosing the handler by the shown page and bases tab. An event filter on
 * the lower panel feeds the border drag: a press in the grip strip shows a splitter frame, moves
 * place it where TLowerBorder::Allows permits, and the release gives the panel the new top and
 * lays the form out again. FDragging, FPress, FPressTop and FSplitter carry the drag from press to
 * release.
 */
#include "ButtonUnit.h"

#include "BaseGridUnit.h"
#include "Dantrel.h"
#include "MainWindowTexts.h"
#include "RashodGridUnit.h"

#include "DolgUnit.h"
#include "HelperFormUnit.h"
#include "ItogiUnit.h"
#include "PurseUnit.h"
#include "TransferMoneyUnit.h"
#include "UserTexts.h"

#include "CellPaint.h"
#include "GeneralUnit.h"
#include "ModelTexts.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"

#include "MessageBoxUnit.h"
#include "kdTextLiteral.h"
#include "uiSeams.h"
#include "vclControls.h"
#include "vclGrids.h"
#include "wpExceptions.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>

#include <memory>

namespace {

// Counted start-up: the first ButtonUnit_Initialize makes the instance and the last matching
// ButtonUnit_Finalize destroys it.
int GUnitCount = 0;
std::unique_ptr<TButtonClass> GInstance;

constexpr int SplitterHeight = 3;

int ShownPage()
{
    const QStackedWidget* notebook = MyTypeUi().MainNotebook;
    return notebook ? notebook->currentIndex() : -1;
}

// A negative tab index, meaning no tab is selected, counts as tab 0.
int BasesTab()
{
    const TTabControl* tabs = MyTypeUi().TabBase;
    return tabs ? std::max(0, tabs->TabIndex()) : 0;
}

THelperForm* HelperDialog()
{
    // nullptr when no helper form is registered or it is not a THelperForm.
    return qobject_cast<THelperForm*>(MyTypeUi().HelperForm.data());
}

// The helper dialog over the main window, for one job (its Tag).
void ShowHelper(int tag, const char16_t* caption)
{
    // The tag names the job; the calls below use 1 to add a kind, 2 to rename one and 3 for the
    // password.
    THelperForm* helper = HelperDialog();
    if (!helper)
        return;
    helper->setWindowTitle(T(caption));
    helper->SetTag(tag);
    helper->ShowModalOver(MyTypeUi().MainForm);
}

void RepaintGrid(TDrawGrid* grid)
{
    if (grid)
        grid->InvalidateGrid();
}

// The lower panel's mouse: moves (with no button as well, for the cursor),
// presses, and while a drag runs the release.
class TLowerPanelEvents : public QObject {
public:
    explicit TLowerPanelEvents(QWidget* panel) : QObject(panel) { panel->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Events of other objects, and any that arrive after the unit has finished, pass through
        // untouched.
        if (!GInstance || watched != parent())
            return false;
        TButtonClass& buttons = *GInstance;
        switch (e->type()) {
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
            // While dragging only y matters; otherwise the move updates the cursor. The move is
            // never consumed, so the panel still receives it.
            if (buttons.Dragging())
                buttons.SplitterMouseMove(at.y());
            else
                buttons.LowerPanelMouseMove(at.x(), at.y());
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
            buttons.LowerPanelMouseDown(at.x(), at.y());
            // A press is consumed only when it starts a drag; any other press reaches the panel.
            return buttons.Dragging();
        }
        case QEvent::MouseButtonRelease:
            if (buttons.Dragging()) {
                // A release that ends a drag is consumed after the new border is applied.
                buttons.SplitterMouseUp();
                return true;
            }
            return false;
        default:
            return false;
        }
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Border rules

bool TLowerBorder::Allows(int proposedTop) const
{
    // Example: with PanelBottom 600 and MinHeight 80, top 500 gives height 100, which is allowed
    // if it stays below MaxHeight. A panel already at height 50 may take top 540, since 60 is more
    // than its current height.
    const int height = PanelBottom - proposedTop;
    // A panel already below its minimum may still grow back.
    const bool tallEnough = height > MinHeight || (CurrentHeight < MinHeight && height > CurrentHeight);
    if (!tallEnough || height >= MaxHeight)
        return false;
    // The kind grid under the table keeps room for a few of its rows.
    int titleBars = 0;
    if (Page == PageRashod || Page == PageDohod)
        titleBars = 2;
    else if (Page == PagePlan)
        titleBars = 3;
    // Example on an expense page: TitleBarBottom 100 and TitleBarHeight 20 need a top above 140.
    // The check is skipped when no title bar height was measured.
    if (titleBars && TitleBarHeight > 0)
        return proposedTop - TitleBarBottom > titleBars * TitleBarHeight;
    return true;
}

// ---------------------------------------------------------------------------
// Wiring

void TButtonClass::AttachToolbarButtons(THestovarForm* form)
{
    if (!form)
        return;
    // Each button is paired with its member handler; buttons the form lacks are skipped.
    const std::pair<QPushButton*, void (TButtonClass::*)()> handlers[] = {
        {form->ParolButton, &TButtonClass::ParolButtonClick},
        {form->BaseUserButton, &TButtonClass::BaseUserButtonClick},
        {form->DeleteButton, &TButtonClass::DeleteButtonClick},
        {form->AddVidButton, &TButtonClass::AddVidButtonClick},
        {form->RenameVidButton, &TButtonClass::RenameVidButtonClick},
        {form->DelVidButton, &TButtonClass::DelVidButtonClick},
        {form->TransferMoneyButton, &TButtonClass::TransferMoneyButtonClick},
    };
    for (const auto& [button, handler] : handlers)
        if (button)
            QObject::connect(button, &QPushButton::clicked, button, [handler] {
                if (GInstance)
                    (GInstance.get()->*handler)();
            });
}

void TButtonClass::AttachLowerPanelEvents(THestovarForm* form)
{
    // Attaching twice does nothing once the filter exists.
    if (!form || !form->Panel1 || FPanelEvents)
        return;
    // Mouse tracking lets moves with no button pressed reach the filter, which sets the cursor.
    form->Panel1->setMouseTracking(true);
    // The boxes on the panel keep the plain cursor when the panel shows
    // the border's.
    for (QWidget* child : form->Panel1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->testAttribute(Qt::WA_SetCursor))
            child->setCursor(Qt::ArrowCursor);
    FPanelEvents = new TLowerPanelEvents(form->Panel1);
}

// ---------------------------------------------------------------------------
// Buttons

void TButtonClass::ParolButtonClick()
{
    ShowHelper(3, UserTexts::PasswordCaption);
}

void TButtonClass::BaseUserButtonClick()
{
    // Without administrator rights the user gets a beep and a message, and the log-in form is not
    // shown.
    if (!MyType().Administrator) {
        Beep();
        if (TMessageBoxClass* box = MessageBoxClass())
            box->ShowInfo(T(ModelTexts::NoAdminRights), mbOK);
        return;
    }
    THestovarForm* form = HestovarForm();
    if (!form || !form->LogIn())
        return;
    // The main window is disabled before the log-in form shows in mode 1.
    form->SetWindowEnabled(false);
    form->LogIn()->ShowInMode(1);
}

void TButtonClass::DeleteButtonClick()
{
    TMyType& my = MyType();
    const int page = ShownPage();
    // On the table pages the current row is deleted; repayment rows also need the debt grid's
    // current row, or 1 when there is no debt grid.
    if (page >= PageRashod && page <= PagePlan) {
        TDataGrid* view = my.CurrentView();
        TDrawGrid* grid = view ? GridOf(view->Grid) : nullptr;
        if (!grid)
            return;
        if (view->Tag == TagVozvrat) {
            const TDrawGrid* debts = GridOf(my.DolgView.Grid);
            DolgClass().DeleteRepaymentRow(*view, grid->Row(), debts ? debts->Row() : 1);
        } else {
            RashodGridClass().DeleteRowWithConfirm(*view, grid->Row());
        }
        RepaintGrid(grid);
        return;
    }
    if (page != PageBase)
        return;
    switch (BasesTab()) {
    case 0:
    case 1:
        if (TDataVidGrid* kinds = my.CurrentVidView())
            if (TDrawGrid* grid = GridOf(kinds->Grid)) {
                GeneralClass().DeleteKindCellConfirmed(*kinds, grid->Col(), grid->Row());
                RepaintGrid(grid);
            }
        break;
    case 2:
        if (TDataGrid* view = my.CurrentView())
            if (TDrawGrid* grid = GridOf(view->Grid)) {
                // On tab 2 only a transfer or purse view deletes a row; any other current view is
                // just repainted.
                if (view->Tag == TagTransfer) {
                    GeneralClass().DeleteTransferRow(*view, grid->Row(), true, true);
                } else if (view->Tag == TagPurse) {
                    PurseClass().DeletePurseRow(*view, grid->Row());
                }
                RepaintGrid(grid);
            }
        break;
    case 3:
        if (TDrawGrid* grid = GridOf(my.UserView.Grid)) {
            GeneralClass().DeleteUserRow(grid->Row(), true);
            RepaintGrid(grid);
        }
        break;
    default:
        break;
    }
}

void TButtonClass::AddVidButtonClick()
{
    ShowHelper(1, UserTexts::KindNameCaption);
}

void TButtonClass::RenameVidButtonClick()
{
    // Renaming works only while the expense kind grid's panel is visible, that is, while tab 0 is
    // shown.
    const TDrawGrid* grid = GridOf(MyType().VidRashodView.Grid);
    if (!grid || !grid->parentWidget() || !grid->parentWidget()->isVisible())
        return;
    ShowHelper(2, UserTexts::KindNameCaption);
}

void TButtonClass::DelVidButtonClick()
{
    TMessageBoxClass* box = MessageBoxClass();
    // The confirmation's default button is Yes; any other answer leaves the column in place.
    if (!box || !box->Confirm(T(MainWindowTexts::ConfirmDeleteColumn), mbYes))
        return;
    TDataVidGrid& kinds = MyType().VidRashodView;
    TDrawGrid* grid = GridOf(kinds.Grid);
    if (!grid)
        return;
    GeneralClass().DeleteKindColumn(kinds, grid->Col());
    // Refitting lets the remaining columns fill the width again.
    BaseGridClass().FitGridColumns(kinds, MyTypeUi().TabBase);
    grid->SetFocus();
}

void TButtonClass::TransferMoneyButtonClick()
{
    if (auto* transfer = qobject_cast<TTransferMoneyForm*>(MyTypeUi().TransferForm.data()))
        transfer->ShowModalOver(MyTypeUi().MainForm);
}

// ---------------------------------------------------------------------------
// The border between the page and the lower panel

TLowerBorder TButtonClass::BorderRules() const
{
    TLowerBorder rules;
    const QWidget* lower = MyTypeUi().LowerPanel;
    if (!lower)
        return rules;
    rules.Page = ShownPage();
    // Measured anew on every drag move, so the rules follow the current window layout.
    rules.PanelBottom = lower->y() + lower->height();
    rules.CurrentHeight = lower->height();
    rules.MinHeight = MyTypeUi().LowerPanelMinHeight;
    const QWidget* title = MyTypeUi().PageTitlePanel;
    const QWidget* parent = lower->parentWidget();
    if (title && parent && title->isVisible() && parent->isAncestorOf(title)) {
        // The title bar's bottom is mapped into the lower panel's parent, the same coordinates as
        // a proposed top.
        rules.TitleBarBottom = title->mapTo(parent, QPoint(0, title->height())).y();
        rules.TitleBarHeight = title->height();
    }
    return rules;
}

void TButtonClass::LowerPanelMouseMove(int x, int y)
{
    (void)x;
    QWidget* lower = MyTypeUi().LowerPanel;
    if (!lower)
        return;
    // Only the top GripHeight pixels of the panel show the resize cursor.
    if (y >= 0 && y < TLowerBorder::GripHeight)
        lower->setCursor(Qt::SplitVCursor);
    else
        lower->unsetCursor();
    // Any move over the panel hides the totals hint.
    if (QWidget* hint = ItogiStarted() ? ItogiObject().HintPanel() : nullptr)
        hint->hide();
}

void TButtonClass::CreateLowerSplitter()
{
    QWidget* lower = MyTypeUi().LowerPanel;
    if (!lower || !lower->parentWidget())
        return;
    // The splitter is made once as a sibling of the lower panel and reused; each call puts it on
    // the panel's top edge and raises it above the page.
    if (!FSplitter) {
        FSplitter = new QFrame(lower->parentWidget());
        FSplitter->setObjectName(QStringLiteral("LowerSplitter"));
        FSplitter->setFrameShape(QFrame::Panel);
        FSplitter->setFrameShadow(QFrame::Raised);
        FSplitter->setAutoFillBackground(true);
        FSplitter->setCursor(Qt::SplitVCursor);
    }
    FSplitter->setGeometry(lower->x(), lower->y(), lower->width(), SplitterHeight);
    FSplitter->show();
    FSplitter->raise();
}

void TButtonClass::LowerPanelMouseDown(int x, int y)
{
    // A press outside the grip cancels any drag and hides the splitter.
    if (y < 0 || y >= TLowerBorder::GripHeight) {
        FDragging = false;
        if (FSplitter)
            FSplitter->hide();
        return;
    }
    CreateLowerSplitter();
    if (!FSplitter)
        return;
    FDragging = true;
    FPress = QPoint(x, y);
    // Stores the start for SplitterMouseMove: top = FPressTop + y - FPress.y(). Example: a press
    // at y 2 with the splitter at 400, then a move to y -48, gives top 350. The panel itself does
    // not move during the drag, so y stays relative to a fixed origin.
    FPressTop = FSplitter->y();
}

void TButtonClass::SplitterMouseMove(int y)
{
    if (!FDragging || !FSplitter)
        return;
    const int top = FPressTop + y - FPress.y();
    // A position the rules reject leaves the splitter at its last allowed place.
    if (BorderRules().Allows(top))
        FSplitter->move(FSplitter->x(), top);
}

void TButtonClass::SplitterMouseUp()
{
    if (!FDragging)
        return;
    FDragging = false;
    if (FSplitter)
        FSplitter->hide();
    ApplyLowerPanelBorder();
}

void TButtonClass::ApplyLowerPanelBorder()
{
    THestovarForm* form = HestovarForm();
    QWidget* lower = MyTypeUi().LowerPanel;
    if (!form || !lower)
        return;
    // The bottom edge stays fixed and the top follows the splitter; the height never goes below 0.
    // Example: a panel from 500 to 600 with the splitter at 450 becomes 450 with height 150, and
    // that height is stored for later layouts.
    const int bottom = lower->y() + lower->height();
    const int top = FSplitter ? FSplitter->y() : lower->y();
    lower->setGeometry(lower->x(), top, lower->width(), std::max(0, bottom - top));
    MyTypeUi().LowerPanelHeight = lower->height();
    // The notebook, its grids, the lower panel's boxes, the totals and (on
    // the analysis page) the chart follow, as after a resize.
    form->FormResize();
    if (ItogiStarted())
        ItogiObject().CenterTotalsGrids();
}

// ---------------------------------------------------------------------------
// Unit

TButtonClass& ButtonClass()
{
    KD_ASSERT(GInstance != nullptr, "ButtonUnit not started");
    return *GInstance;
}

bool ButtonClassStarted()
{
    return GInstance != nullptr;
}

void ButtonUnit_Initialize()
{
    // Nested starts share one instance; a finish while the count is already zero is ignored.
    if (GUnitCount++ == 0)
        GInstance = std::make_unique<TButtonClass>();
}

void ButtonUnit_Finalize()
{
    if (GUnitCount > 0 && --GUnitCount == 0)
        GInstance.reset();
}
