#pragma once
// TransferMoneyUnit: the dialog "Перенести деньги" that moves an amount from
// one purse to another. The source loses the amount, the target gains the
// amount x rate 1 / rate 2; no row is written to the transfer table (rows
// typed into the transfer grid are booked by the model as they are entered).
//
// The arithmetic is a free function so it can be checked without the form.

#include "vclForms.h"
#include "OperationsWithNumbers_Unit.h"

#include <QPointer>
#include <QString>

class QLineEdit;
class QPushButton;
class TComboBox;
class TLabelW;

// Why a booking was refused (Ok: booked).
enum class TTransferBooking { Ok, SamePurse, SourceEmpty, NotEnough, ZeroRate1, ZeroRate2, OutOfRange };

// The transfer as the dialog books it, checks in the dialog's order (same
// purse, empty source, too little in the source, zero rates), then the result
// must be finite. newSource and newTarget are set only on Ok.
TTransferBooking ComputeTransfer(bool samePurse, long double sourceBalance, long double targetBalance,
                                 long double amount, long double rate1, long double rate2, long double& newSource,
                                 long double& newTarget);

class TTransferMoneyForm : public TVclForm {
    Q_OBJECT
public:
    explicit TTransferMoneyForm(QWidget* parent = nullptr);
    ~TTransferMoneyForm() override;

    // The form resource's controls (Tags: boxes and rate edits 1 and 2, the
    // amount 3).
    TComboBox* PurseBox1 = nullptr;
    QLineEdit* KursEdit1 = nullptr;
    TComboBox* PurseBox2 = nullptr;
    QLineEdit* KursEdit2 = nullptr;
    QLineEdit* SumEdit = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    TLabelW* Label1 = nullptr;
    TLabelW* Label2 = nullptr;
    TLabelW* Label3 = nullptr;
    TLabelW* Label4 = nullptr;
    TLabelW* Label5 = nullptr;

    void OkClick();
    // True when the purses were booked (the dialog then closes).
    bool DoTransfer();
    void PurseBoxCloseUp(TComboBox* box);
    void PurseBoxKeyDown(TComboBox* box, int& key);
    void RateEditKeyPress(QLineEdit* edit, QChar& key);
    void RateEditExit(QLineEdit* edit);
    // The box gets the items of the base purse box (the purse names).
    void FillPurseBox(TComboBox* box);
    void ShowPurseRate(TComboBox* box, QLineEdit* edit);

    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction& action) override;

private:
    TNumberKeySet& KeysOf(QLineEdit* edit);
    void FocusRateBack(QLineEdit* edit, int32_t purseRow);

    TNumberKeySet FKeys[3];
};
