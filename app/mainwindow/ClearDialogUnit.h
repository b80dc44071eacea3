#pragma once
// ClearDialogUnit: the "Очистить таблицы" dialog. Two dates, the six tables
// to tick, "Пересчитать сумму в кошельке", "Принять" and "Отмена". Each
// showing starts from today with the recalculation off; "Принять" takes the
// dates and ticks first, then asks the four-line question (default Нет), and
// on Да deletes exactly that period in the ticked tables (ClearTablesUnit).
// Whatever the answer, the dialog closes and the page on show is refreshed.

#include "ClearTablesUnit.h"

#include "vclForms.h"

#include <array>

class QCheckBox;
class QFrame;
class TLabelW;
class QPushButton;
class TDateTimePicker;

class TClearDialog : public TVclForm {
    Q_OBJECT
public:
    explicit TClearDialog(QWidget* mainForm);

    TDateTimePicker* DateFrom = nullptr;
    TDateTimePicker* DateTo = nullptr;
    std::array<QCheckBox*, ClearTableCount> TableBoxes{};
    QCheckBox* RecalcBox = nullptr;
    QPushButton* AcceptButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // What the dialog shows now, as a request.
    TClearRequest Request() const;
    // Fits the list and the buttons to the font (the main window's fonts applied).
    void LayoutClearDialog();

    void ClearDialogAccept();
    void ClearDialogCancel();

protected:
    void FormShow() override;
    void FormActivate() override;

private:
    QCheckBox* AddClearTableCheckBox(const QString& caption, int index);
    void Relayout();
    void RefreshAfterClear();

    QWidget* FMainForm;
    QFrame* FBevel = nullptr;
    QFrame* FList = nullptr;
    std::array<TLabelW*, 3> FLabels{};
    int FW = 0;
};
