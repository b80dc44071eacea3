#pragma once
// TArhiveNameForm: asks the name of a base restored as a new base. The
// characters a folder name may not hold cannot be typed: they are refused
// with a beep and a warning under the edit that a timer hides again.

#include "vclForms.h"

#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TArhiveNameForm : public TVclForm {
    Q_OBJECT
public:
    static constexpr int WarningMs = 1000;

    explicit TArhiveNameForm(QWidget* owner);

    // Shows the form modally; true with the edit's text on "Принять".
    bool Ask(QString& name);

    // Whether the character may be typed into a base name.
    static bool IsAllowedChar(QChar c);

    QLineEdit* Edit() const { return FEdit; }
    QLabel* Warning() const { return FWarning; }
    QTimer* WarningTimer() const { return FTimer; }
    QPushButton* AcceptButton() const { return FAccept; }
    QPushButton* CancelButton() const { return FCancel; }
    QFrame* Bevel() const { return FBevel; }

    // The edit's text for a new question, all selected.
    void ResetText();

protected:
    void FormShow() override;
    void FormKeyPress(QChar& key) override;

private:
    QWidget* FOwnerWidget;
    QFrame* FBevel;
    QLineEdit* FEdit;
    QLabel* FWarning;
    QTimer* FTimer;
    QPushButton* FAccept;
    QPushButton* FCancel;
};
