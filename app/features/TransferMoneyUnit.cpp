/*
 * Runs the dialog that moves money from one purse to another at given rates. ComputeTransfer is a
 * pure check-and-compute step that returns one booking outcome. DoTransfer reads the form, maps
 * each outcome to a message and a focused control, and only on Ok books the move through
 * GeneralClass().MoveBetweenPurses. FormCreate wires the handlers, and each FormActivate refills
 * both purse boxes from the purse names and clears the edits and their number-key state.
 */
#include "TransferMoneyUnit.h"

#include "PurseTexts.h"
#include "PurseUnit.h"

#include "AmountText.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "LabelW.h"
#include "MessageBoxUnit.h"
#include "ModelMessages.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "Operations_Table_Grid_Unit.h"
#include "kdTextLiteral.h"
#include "vclControls.h"
#include "vclGrids.h"
#include "winKeys.h"

#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace {

const TOperationsWithNumbers& Ops()
{
    return OperationsWithNumbers();
}

int32_t FindPurse(const QString& name)
{
    return Operations_Table_Grid().FindRow(name, MyType().PurseTable(), 0);
}

// A field of a purse row as a number; 0 when it is none.
long double PurseNumber(int32_t row, int field)
{
    long double value = 0;
    Ops().ParseNumber(ReadField(MyType().PurseTable(), row, field), value);
    return value;
}

void Focus(QWidget* w)
{
    w->setFocus(Qt::OtherFocusReason);
}

} // namespace

TTransferBooking ComputeTransfer(bool samePurse, long double sourceBalance, long double targetBalance,
                                 long double amount, long double rate1, long double rate2, long double& newSource,
                                 long double& newTarget)
{
    // The checks run in this order, so an empty source is reported before a short balance, and a
    // zero source rate before a zero target rate.
    if (samePurse)
        return TTransferBooking::SamePurse;
    if (sourceBalance == 0)
        return TTransferBooking::SourceEmpty;
    if (sourceBalance < amount)
        return TTransferBooking::NotEnough;
    if (rate1 == 0)
        return TTransferBooking::ZeroRate1;
    if (rate2 == 0)
        return TTransferBooking::ZeroRate2;
    // The amount is converted through the base: for example, 100 at rate 2 into a purse at rate 4
    // adds 50, so a target balance of 10 becomes 60. A source of 500 drops to 400.
    const long double target = amount * rate1 / rate2 + targetBalance;
    const long double source = sourceBalance - amount;
    // Huge rates or amounts overflow; such a balance is never written.
    if (!std::isfinite(target) || !std::isfinite(source))
        return TTransferBooking::OutOfRange;
    // The output balances are written only for Ok; every refusal leaves them untouched.
    newSource = source;
    newTarget = target;
    return TTransferBooking::Ok;
}

TTransferMoneyForm::TTransferMoneyForm(QWidget* parent) : TVclForm(parent)
{
    setWindowTitle(T(PurseTexts::TransferFormCaption));
    SetBorderStyle(TFormBorderStyle::bsDialog);
    setFixedSize(344, 232);

    // Each label sits 3 px lower than the editor on its row, so both line up on text; rows are 32
    // px apart.
    auto label = [this](const char16_t* text, int top) {
        TLabelW* l = new TLabelW(this);
        l->SetCaption(T(text));
        l->setGeometry(16, top + 3, 160, 17);
        return l;
    };
    auto edit = [this](int top) {
        QLineEdit* e = new QLineEdit(this);
        e->setGeometry(176, top, 152, 23);
        return e;
    };
    auto box = [this](int top, int tag) {
        TComboBox* b = new TComboBox(this);
        b->SetStyle(csDropDownList);
        // The tag says which box this is: 1 is the source and 2 is the target. PurseBoxCloseUp
        // uses it to choose the rate edit and the next focus.
        b->SetTag(tag);
        b->setGeometry(176, top, 152, 23);
        return b;
    };
    Label1 = label(PurseTexts::FromPurse, 16);
    PurseBox1 = box(16, 1);
    Label2 = label(PurseTexts::FromRate, 48);
    KursEdit1 = edit(48);
    Label3 = label(PurseTexts::ToPurse, 80);
    PurseBox2 = box(80, 2);
    Label4 = label(PurseTexts::ToRate, 112);
    KursEdit2 = edit(112);
    Label5 = label(PurseTexts::TransferSum, 144);
    SumEdit = edit(144);
    OkButton = new QPushButton(T(PurseTexts::OkCaption), this);
    OkButton->setGeometry(96, 188, 110, 28);
    CancelButton = new QPushButton(T(PurseTexts::CancelCaption), this);
    CancelButton->setGeometry(218, 188, 110, 28);
    SetButtonModalResult(CancelButton, mrCancel);
    SetCancelButton(CancelButton);
    // Tab order follows the form from top to bottom: source, its rate, target, its rate, amount,
    // then the buttons.
    setTabOrder(PurseBox1, KursEdit1);
    setTabOrder(KursEdit1, PurseBox2);
    setTabOrder(PurseBox2, KursEdit2);
    setTabOrder(KursEdit2, SumEdit);
    setTabOrder(SumEdit, OkButton);
    setTabOrder(OkButton, CancelButton);
}

TTransferMoneyForm::~TTransferMoneyForm() = default;

void TTransferMoneyForm::FormCreate()
{
    // The handlers are attached here, after the base class set-up, rather than in the constructor.
    TVclForm::FormCreate();
    connect(OkButton, &QPushButton::clicked, this, [this] { OkClick(); });
    for (TComboBox* b : {PurseBox1, PurseBox2}) {
        b->OnCloseUp = [this, b](QObject*) { PurseBoxCloseUp(b); };
        b->OnKeyDown = [this, b](QObject*, int& key, TShiftState) { PurseBoxKeyDown(b, key); };
    }
    for (QLineEdit* e : {KursEdit1, KursEdit2, SumEdit}) {
        TControlEvents* events = TControlEvents::Attach(e);
        events->OnKeyPress() = [this, e](QObject*, QChar& key) { RateEditKeyPress(e, key); };
        events->OnExit() = [this, e](QObject*) { RateEditExit(e); };
    }
}

void TTransferMoneyForm::FormActivate()
{
    TVclForm::FormActivate();
    // Both boxes are refilled on each activation, so purses added or deleted since the last use
    // appear.
    FillPurseBox(PurseBox1);
    FillPurseBox(PurseBox2);
    KursEdit1->clear();
    // The purse of the current row is the likely source (on the purses page
    // the row is a purse); other pages' rows name no purse in field 0.
    if (const TDataGrid* view = MyType().CurrentView(); view && GridOf(view->Grid)) {
        const TTableRow* row = view->RowOf(GridOf(view->Grid)->Row());
        PurseBox1->SetText(ReadField(row, 0));
        // For a drop-down list the text is accepted only when it names a listed purse. The rate is
        // then taken from the current row's rate field.
        if (PurseBox1->ItemIndex() >= 0)
            KursEdit1->setText(ReadField(row, PurseRateField));
    }
    // Focus goes to the source box when no purse was recognised, otherwise straight to the target
    // box.
    Focus(PurseBox1->ItemIndex() < 0 ? static_cast<QWidget*>(PurseBox1) : PurseBox2);
    SumEdit->clear();
    KursEdit2->clear();
    // The number-entry state of all three edits is reset, so no state is kept from the last use.
    for (TNumberKeySet& keys : FKeys)
        Ops().ResetNumberKeys(keys);
}

void TTransferMoneyForm::FormClose(TCloseAction& action)
{
    TVclForm::FormClose(action);
    if (const TDataGrid* view = MyType().CurrentView())
        view->Repaint();
}

void TTransferMoneyForm::FillPurseBox(TComboBox* box)
{
    box->SetItems(GeneralUi().PurseNames());
}

void TTransferMoneyForm::ShowPurseRate(TComboBox* box, QLineEdit* edit)
{
    // Nothing happens for a blank choice. A name that is not in the purse table shows rate 1.
    if (!Ops().IsNotBlank(box->Text()))
        return;
    const int32_t row = FindPurse(box->Text());
    edit->setText(row < 0 ? QStringLiteral("1") : Ops().RateText(PurseNumber(row, PurseRateField)));
}

void TTransferMoneyForm::PurseBoxCloseUp(TComboBox* box)
{
    if (box->Tag() == 1) {
        ShowPurseRate(box, KursEdit1);
        Focus(PurseBox2);
    } else {
        ShowPurseRate(box, KursEdit2);
        Focus(SumEdit);
    }
}

void TTransferMoneyForm::PurseBoxKeyDown(TComboBox* box, int& key)
{
    if (key != VK_RETURN && key != VK_DOWN)
        return;
    // Enter or Down on a closed box selects the first item if nothing is selected and opens the
    // list. The key is consumed so the box does not also act on it.
    if (!box->DroppedDown()) {
        if (box->ItemIndex() < 0 && box->count() > 0)
            box->SetItemIndex(0);
        box->SetDroppedDown(true);
        key = 0;
    }
}

TNumberKeySet& TTransferMoneyForm::KeysOf(QLineEdit* edit)
{
    // KursEdit1 uses slot 0, KursEdit2 slot 1, and any other edit, meaning SumEdit, slot 2.
    return FKeys[edit == KursEdit1 ? 0 : edit == KursEdit2 ? 1 : 2];
}

void TTransferMoneyForm::RateEditKeyPress(QLineEdit* edit, QChar& key)
{
    // Enter moves to the next control and is swallowed; every other key goes through the number
    // filter with that edit's own key state.
    if (key == QChar(13)) {
        focusNextChild();
        key = QChar(0);
        return;
    }
    Ops().FilterNumberKey(key, edit->text(), edit->cursorPosition(), KeysOf(edit));
}

void TTransferMoneyForm::RateEditExit(QLineEdit* edit)
{
    // A rate keeps every decimal typed; the amount is money, to kopecks.
    QString result;
    if (edit == SumEdit)
        Ops().NormalizeAmount(edit->text(), result);
    else
        Ops().NormalizeRate(edit->text(), result);
    edit->setText(result);
}

void TTransferMoneyForm::OkClick()
{
    DoTransfer();
}

void TTransferMoneyForm::FocusRateBack(QLineEdit* edit, int32_t purseRow)
{
    // The stored rate of the purse is put back and selected, so the user can type a non-zero rate
    // over it.
    edit->setText(ReadField(MyType().PurseTable(), purseRow, PurseRateField));
    Focus(edit);
    edit->selectAll();
}

bool TTransferMoneyForm::DoTransfer()
{
    const bool box1 = PurseBox1->ItemIndex() >= 0;
    const bool box2 = PurseBox2->ItemIndex() >= 0;
    const bool sum = Ops().IsNotBlank(SumEdit->text());
    const bool kurs1 = Ops().IsNotBlank(KursEdit1->text());
    const bool kurs2 = Ops().IsNotBlank(KursEdit2->text());
    // When both purses and the amount are filled, the only gap is a rate. It is reported as a rate
    // that cannot be zero, and the first empty rate edit gets focus. Otherwise the first empty of
    // source box, target box and amount gets focus.
    if (!(box1 && box2 && sum && kurs1 && kurs2)) {
        if (box1 && box2 && sum) {
            ModelMessages().ShowInfo(
                JoinVariantLines({T(PurseTexts::RateAgainstBase), T(PurseTexts::CannotBeZero)}));
            Focus(kurs1 ? KursEdit2 : KursEdit1);
        } else {
            ModelMessages().ShowError(T(PurseTexts::CardIncomplete));
            Focus(!box1 ? static_cast<QWidget*>(PurseBox1) : !box2 ? static_cast<QWidget*>(PurseBox2) : SumEdit);
        }
        return false;
    }
    const int32_t from = FindPurse(PurseBox1->Text());
    const int32_t to = FindPurse(PurseBox2->Text());
    // Both boxes have a selection here, but a name that is not in the purse table stops the
    // transfer without a message.
    if (from < 0 || to < 0)
        return false;
    long double amount = 0;
    Ops().ParseNumber(SumEdit->text(), amount);
    long double rate1 = 0, rate2 = 0;
    // Typed rates win. A rate edit that does not parse falls back to that purse's stored rate.
    if (!Ops().ParseNumber(KursEdit1->text(), rate1))
        rate1 = PurseNumber(from, PurseRateField);
    if (!Ops().ParseNumber(KursEdit2->text(), rate2))
        rate2 = PurseNumber(to, PurseRateField);
    long double newSource = 0, newTarget = 0;
    const TTransferBooking booking =
        ComputeTransfer(from == to, PurseNumber(from, PurseBalanceField), PurseNumber(to, PurseBalanceField),
                        amount, rate1, rate2, newSource, newTarget);
    auto zeroRate = [](const QString& purse) {
        return T(PurseTexts::RateOfPurse) + QLatin1Char('"') + purse + QLatin1Char('"') + T(PurseTexts::AgainstBase) +
               T(PurseTexts::CannotBeZeroTail);
    };
    switch (booking) {
    case TTransferBooking::SamePurse:
        ModelMessages().ShowError(T(PurseTexts::Pointless));
        Focus(PurseBox2);
        return false;
    case TTransferBooking::SourceEmpty:
        ModelMessages().ShowError(T(PurseTexts::PurseEmpty));
        Focus(PurseBox1);
        return false;
    case TTransferBooking::NotEnough:
        ModelMessages().ShowError(T(PurseTexts::NotEnoughMoney));
        Focus(SumEdit);
        return false;
    case TTransferBooking::ZeroRate1:
        ModelMessages().ShowError(zeroRate(PurseBox1->Text()));
        FocusRateBack(KursEdit1, from);
        return false;
    case TTransferBooking::ZeroRate2:
        ModelMessages().ShowError(zeroRate(PurseBox2->Text()));
        FocusRateBack(KursEdit2, to);
        return false;
    case TTransferBooking::OutOfRange:
        ModelMessages().ShowError(T(PurseTexts::ResultOutOfRange));
        Focus(SumEdit);
        return false;
    case TTransferBooking::Ok:
        break;
    }
    // ComputeTransfer only vetted the numbers; this call does the booking, and its failure is
    // reported as out of range.
    if (!GeneralClass().MoveBetweenPurses(from, to, amount, rate1, rate2, 1)) {
        ModelMessages().ShowError(T(PurseTexts::ResultOutOfRange));
        Focus(SumEdit);
        return false;
    }
    GeneralClass().RedrawTable(MyType().PurseView);
    // A modal dialog returns mrOk to its caller; a non-modal one just closes.
    if (IsModal())
        SetModalResult(mrOk);
    else
        Close();
    return true;
}
