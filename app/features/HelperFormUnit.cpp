/*
 * Builds and runs the small tag-driven dialog. The constructor creates the widgets. FormCreate
 * publishes the dialog to the program state, takes the main window's font, and sizes and wires the
 * buttons. DialogActivate lays out and fills the edits for the current Tag once per showing, and
 * FormHide re-arms it for the next one. OkClick passes the typed text to AddKind, RenameKind or
 * ChangePassword, which either refuse with a message and leave the dialog open, or write the
 * change and set the modal result. Each use of the program state goes through the small adapters
 * in the anonymous namespace.
 */
#include "HelperFormUnit.h"

#include "UserLogic.h"
#include "UserTexts.h"
#include "UserUnit.h"

#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "ParolUnit.h"

#include "LabelW.h"
#include "MessageBoxUnit.h"
#include "kdTextLiteral.h"
#include "uiSeams.h"
#include "vclCaptionFit.h"
#include "vclGrids.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

bool IsBlank(const QString& text)
{
    // Empty text counts as blank too, as does text made only of spaces and control characters
    // (codes up to 32). A name of two spaces and a tab therefore adds nothing.
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 32; });
}

void Error(const QString& text)
{
    if (TMessageBoxClass* box = MessageBoxClass())
        box->ShowError(text);
}

// -- the program state (every use of the state object by this unit) -------------------

void PublishDialog(THelperForm* form)
{
    MyTypeUi().HelperForm = form;
}

std::optional<QFont> MainWindowFont()
{
    if (const QWidget* main = MyTypeUi().MainForm)
        return main->font();
    return std::nullopt;
}

TDataVidGrid& ExpenseKinds()
{
    return MyType().VidRashodView;
}

int RecordedKindColumn()
{
    // A negative value means no column was recorded, and ChosenKind then falls back to the kind
    // grid's cursor.
    return MyType().HelperIndex;
}

// The views whose rows name expense kinds.
std::vector<TDataGrid*> ExpenseViews()
{
    return {&MyType().RashodView, &MyType().PlanView};
}

// The digest cell of the current row of the current view: the field after
// its last shown column.
struct TDigestCell {
    TTableRow* Row = nullptr;
    int Field = -1;
};

TDigestCell CurrentDigestCell()
{
    // Row stays null when there is no current view, table or grid, and ChangePassword then returns
    // without doing anything.
    TDigestCell cell;
    const TDataGrid* view = MyType().CurrentView();
    if (!view || !view->Table || !view->Grid)
        return cell;
    cell.Row = view->RowOf(view->Grid->Row());
    cell.Field = view->ColCount();
    return cell;
}

void RepaintCurrentGrid()
{
    if (const TDataGrid* view = MyType().CurrentView())
        view->Repaint();
}

} // namespace

THelperForm::THelperForm(QWidget* parent) : TVclForm(parent)
{
    SetBorderStyle(TFormBorderStyle::bsDialog);
    // This size is only a start: SetupForTag later fixes the size from the font.
    resize(281, 182);
    Bevel = new QFrame(this);
    Bevel->setFrameShape(QFrame::Box);
    Bevel->setFrameShadow(QFrame::Sunken);
    Edit = new QLineEdit(this);
    ParolEdit = new QLineEdit(this);
    ParolEdit1 = new QLineEdit(this);
    Label1 = new TLabelW(this);
    Label2 = new TLabelW(this);
    Label3 = new TLabelW(this);
    Label1->SetCaption(T(UserTexts::OldPasswordLabel));
    Label2->SetCaption(T(UserTexts::NewPasswordLabel));
    Label3->SetCaption(T(UserTexts::ConfirmPasswordLabel));
    OkButton = new QPushButton(T(UserTexts::OkCaption), this);
    CancelButton = new QPushButton(T(UserTexts::CancelCaption), this);
    setTabOrder(Edit, ParolEdit);
    setTabOrder(ParolEdit, ParolEdit1);
    setTabOrder(ParolEdit1, OkButton);
    setTabOrder(OkButton, CancelButton);
}

THelperForm::~THelperForm() = default;

void THelperForm::FormCreate()
{
    TVclForm::FormCreate();
    PublishDialog(this);
    // Tag is cleared here, so the caller sets it after creation and before the showing.
    SetTag(0);
    // The font is taken before any measuring, since every button and edit height below comes from
    // it.
    if (const std::optional<QFont> font = MainWindowFont())
        setFont(*font);
    OnActivate = [this] { DialogActivate(); };
    connect(OkButton, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelClick(); });
    SetDefaultButton(OkButton);
    SetCancelButton(CancelButton);
    // Buttons are one font height plus 10 pixels tall, so a 16-pixel font gives 26. OK is made
    // wide enough for its own caption and for Cancel's caption plus 16, and Cancel then copies
    // OK's size so both buttons match.
    const int height = QFontMetrics(font()).height() + 10;
    OkButton->resize(OkButton->width(), height);
    GeneralUi().FitButtonWidth(OkButton);
    OkButton->resize(std::max(OkButton->width(), QFontMetrics(font()).horizontalAdvance(CancelButton->text()) + 16),
                     height);
    CancelButton->resize(OkButton->size());
    SetupForTag();
}

// Example in name mode with a 16-pixel font: the edit is 24 tall and 281 - 32 = 249 wide, and top
// goes from 16 to 48. The bevel then spans rows 8 to 55, so the buttons sit at 64. With two
// 75-wide buttons, free is 131, OK sits at 43 and Cancel at 163. The form is 64 + 26 * 3 / 2 = 103
// tall.
void THelperForm::SetupForTag()
{
    constexpr int Margin = 8;
    const QFontMetrics fm(font());
    const int editHeight = fm.height() + 8;
    const int labelHeight = fm.height() + 2;
    const int width = 281;
    const int inner = width - 4 * Margin;
    const bool password = Tag() == 3;
    for (QWidget* w : {static_cast<QWidget*>(ParolEdit), static_cast<QWidget*>(ParolEdit1),
                       static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3)})
        w->setVisible(password);
    // All three hold passwords: none is shown in clear text.
    for (QLineEdit* edit : {Edit, ParolEdit, ParolEdit1})
        edit->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);

    int top = 2 * Margin;
    if (password) {
        const std::pair<TLabelW*, QLineEdit*> rows[] = {{Label1, Edit}, {Label2, ParolEdit}, {Label3, ParolEdit1}};
        for (const auto& [label, edit] : rows) {
            label->setGeometry(2 * Margin, top, inner, labelHeight);
            top += labelHeight + 2;
            edit->setGeometry(2 * Margin, top, inner, editHeight);
            top += editHeight + Margin;
        }
    } else {
        Edit->setGeometry(2 * Margin, top, inner, editHeight);
        top += editHeight + Margin;
    }
    Bevel->setGeometry(Margin, Margin, width - 2 * Margin, top);
    const int buttonTop = Bevel->geometry().bottom() + 1 + Margin;
    // Clamped at zero so that wide buttons never get negative offsets. One third of the free width
    // goes before OK and one third after Cancel.
    const int free = std::max(0, width - OkButton->width() - CancelButton->width());
    OkButton->move(free / 3, buttonTop);
    CancelButton->move(width - free / 3 - CancelButton->width(), buttonTop);
    setFixedSize(width, OkButton->y() + OkButton->height() * 3 / 2);
    // Laid out again while shown: wider again when the caption asks for more
    // ("Введите название вида расхода").
    FitWindowToCaption(this);
}

// Runs from OnActivate. A hidden dialog is skipped, so the set-up waits for the real showing.
void THelperForm::DialogActivate()
{
    // Once per showing: the message box of a refusal and back must keep the
    // typed text and the count of tries.
    if (FSetUp || !isVisible())
        return;
    FSetUp = true;
    SetupForTag();
    switch (Tag()) {
    case 1:
        Edit->setText(T(UserTexts::DefaultKindName));
        break;
    case 2: {
        // Each kind is a row of the kinds table, shown as a column of the kind grid, so the chosen
        // column's row holds the current name in field 0.
        TDataVidGrid& kinds = ExpenseKinds();
        Edit->setText(ReadField(kinds.Table.get(), ChosenKind(kinds), 0));
        break;
    }
    case 3:
        // A fresh showing restarts the count of wrong old passwords and empties every password
        // edit.
        FAttempts = 0;
        Edit->clear();
        ParolEdit->clear();
        ParolEdit1->clear();
        break;
    default:
        break;
    }
    Edit->setFocus(Qt::OtherFocusReason);
    Edit->selectAll();
}

void THelperForm::FormHide()
{
    TVclForm::FormHide();
    // Lets the next showing run the tag's set-up again.
    FSetUp = false;
}

int THelperForm::ChosenKind(const TDataVidGrid& kinds) const
{
    if (RecordedKindColumn() >= 0)
        return RecordedKindColumn();
    const TDrawGrid* grid = GridOf(kinds.Grid);
    return grid ? grid->Col() : 0;
}

void THelperForm::OkClick()
{
    switch (Tag()) {
    case 1: AddKind(ExpenseKinds(), Edit->text()); break;
    case 2: RenameKind(ExpenseKinds(), Edit->text()); break;
    case 3: ChangePassword(Edit->text(), ParolEdit->text(), ParolEdit1->text()); break;
    default: break;
    }
}

void THelperForm::CancelClick()
{
    if (Tag() == 3) {
        // In tag 3, the repaint refreshes the current view, whose row holds the digest. The kind
        // tags instead hand focus back to the kind grid.
        RepaintCurrentGrid();
    } else if (TDrawGrid* grid = GridOf(ExpenseKinds().Grid)) {
        grid->SetFocus();
    }
    SetModalResult(mrCancel);
}

void THelperForm::AddKind(TDataVidGrid& kinds, const QString& name)
{
    // A blank name or a missing table returns silently and leaves the dialog open.
    if (IsBlank(name) || !kinds.Table)
        return;
    // Passing -1 checks the name against every kind. Example: with three kinds, the new one
    // becomes table row 3 and grid column 3 of four, and the cursor moves there (to row 1 when the
    // grid has one).
    if (IsKindNameTaken(kinds.Table.get(), name, -1)) {
        Error(T(UserTexts::NameNotUnique));
        Edit->setFocus(Qt::OtherFocusReason);
        Edit->selectAll();
        return;
    }
    TTableRow* row = AppendEmptyRow(kinds.Table.get(), 1);
    WriteField(row, 0, name);
    const int column = kinds.Table->RowCount() - 1;
    // The plain header of an empty grid gives way to the first kind.
    kinds.Texts.clear();
    kinds.SetGridColCount(kinds.Table->RowCount());
    if (kinds.Grid)
        kinds.Grid->InvalidateCell(column, 0);
    // The host fits the columns when it can; otherwise they are spread evenly.
    if (!Host<IUserFormHost>().FitKindGridColumns(kinds))
        SpreadKindGridColumns(kinds);
    SetModalResult(mrOk);
    if (TDrawGrid* grid = GridOf(kinds.Grid)) {
        grid->SetCol(column);
        if (grid->RowCount() > 1)
            grid->SetRow(1);
        grid->SetFocus();
    }
}

void THelperForm::RenameKind(TDataVidGrid& kinds, const QString& name)
{
    const int column = ChosenKind(kinds);
    // A column outside the table returns silently.
    if (IsBlank(name) || !kinds.Table || column < 0 || column >= kinds.Table->RowCount())
        return;
    // The kind's own column is left out of the check, so a kind may be saved under its current
    // name.
    if (IsKindNameTaken(kinds.Table.get(), name, column)) {
        Error(T(UserTexts::NameNotUnique));
        Edit->setFocus(Qt::OtherFocusReason);
        Edit->selectAll();
        return;
    }
    // The old name is read before the kind is overwritten, because the expense and plan rows are
    // matched by it. Views whose layout has no 'V' column carry no kind and are skipped.
    const QString oldName = ReadField(kinds.Table.get(), column, 0);
    for (TDataGrid* view : ExpenseViews()) {
        const int kindCol = int(view->Layout.indexOf(u'V'));
        if (kindCol >= 0)
            GeneralClass().RenameKindInRows(*view, kindCol, false, QString(), name, QString(), oldName);
    }
    WriteField(kinds.Table->GetRow(column), 0, name);
    if (kinds.Grid)
        kinds.Grid->InvalidateCell(column, 0);
    SetModalResult(mrOk);
    if (TDrawGrid* grid = GridOf(kinds.Grid))
        grid->SetFocus();
}

void THelperForm::ChangePassword(const QString& oldPassword, const QString& newPassword,
                                 const QString& confirmation)
{
    const TDigestCell cell = CurrentDigestCell();
    if (!cell.Row)
        return;
    const QString stored = ReadField(cell.Row, cell.Field);
    // The stored and the typed old password are compared as digests, and only the digest of the
    // new password is ever written.
    switch (CheckPasswordChange(stored, ParolClass().PasswordDigest(oldPassword), newPassword, confirmation)) {
    case TPasswordChange::WrongOld:
        Beep();
        Error(T(UserTexts::PasswordIncorrect));
        // With FAttempts at 0 or 1, a wrong old password lets the user try again. The third wrong
        // one, with FAttempts at 2, resets the count and cancels the dialog.
        if (FAttempts < 2) {
            ++FAttempts;
            Edit->setFocus(Qt::OtherFocusReason);
            Edit->selectAll();
        } else {
            FAttempts = 0;
            SetModalResult(mrCancel);
        }
        return;
    // A mismatched confirmation does not count as a try, and the typed passwords are kept.
    case TPasswordChange::Mismatch:
        Beep();
        Error(T(UserTexts::ConfirmationFailed));
        ParolEdit1->setFocus(Qt::OtherFocusReason);
        return;
    case TPasswordChange::Accepted:
        WriteField(cell.Row, cell.Field, ParolClass().PasswordDigest(newPassword));
        SetModalResult(mrOk);
        return;
    }
}
