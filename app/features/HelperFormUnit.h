#pragma once
// HelperFormUnit: THelperForm, the small modal dialog with one name edit or
// three password edits. The caller sets the caption and the Tag and shows it
// with ShowModal:
//   1  "Введите название вида расхода"  adds an expense kind
//   2  "Введите название вида расхода"  renames the chosen expense kind
//   3  "Введите пароль"                 changes the password of the current
//                                        row of the current view (the users)
//
// A blank kind name does nothing; a name another kind has (ignoring case, by
// the Russian collation) is refused with "Название не уникально"; renaming a
// kind renames it in every expense and expense-plan row. A password change
// needs the old password (three tries, then the dialog closes) and a
// matching confirmation; it stores only the new digest in memory: the users
// table is written with the other tables.
//
// The program state is reached through a few adapter routines in
// HelperFormUnit.cpp; the kind grid's columns are spread through
// IUserFormHost (ProgramHost.h).

#include "vclForms.h"

#include <QString>

class QFrame;
class QLineEdit;
class QPushButton;
class TDataVidGrid;
class TLabelW;

class THelperForm : public TVclForm {
    Q_OBJECT
public:
    explicit THelperForm(QWidget* parent = nullptr);
    ~THelperForm() override;

    QFrame* Bevel = nullptr;
    QLineEdit* Edit = nullptr;        // the name, or the old password
    QLineEdit* ParolEdit = nullptr;   // the new password
    QLineEdit* ParolEdit1 = nullptr;  // its confirmation
    TLabelW* Label1 = nullptr;
    TLabelW* Label2 = nullptr;
    TLabelW* Label3 = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // Wired at creation.
    void DialogActivate();
    void OkClick();
    void CancelClick();
    void SetupForTag();

    // The jobs; each closes the dialog (ModalResult) when it is done.
    void AddKind(TDataVidGrid& kinds, const QString& name);
    void RenameKind(TDataVidGrid& kinds, const QString& name);
    void ChangePassword(const QString& oldPassword, const QString& newPassword, const QString& confirmation);

    int Attempts() const { return FAttempts; }

protected:
    void FormCreate() override;
    void FormHide() override;

private:
    // The kind the dialog renames: the column the caller recorded, else the
    // kind grid's current column.
    int ChosenKind(const TDataVidGrid& kinds) const;

    int FAttempts = 0;
    bool FSetUp = false;  // the tag's set-up ran for this showing
};
