#pragma once
// TCalcForm: the desk calculator the main menu opens. A display, five
// memory buttons and a keypad made at run time; every key typed on the
// display is turned into a button press, so nothing is typed into it
// directly. The arithmetic lives in TCalcLogic.

#include "CalcLogic.h"
#include "vclForms.h"

#include <QPointer>

#include <array>

class QFrame;
class QLineEdit;
class QPushButton;
class TLabelW;

class TCalcForm : public TVclForm {
    Q_OBJECT
public:
    explicit TCalcForm(QWidget* parent = nullptr);
    ~TCalcForm() override;

    // Geometry of the buttons (pixels).
    static constexpr int ButtonWidth = 35;
    static constexpr int ButtonHeight = 25;
    static constexpr int WideButtonWidth = 73;  // "="
    static constexpr int RowStep = 28;
    static constexpr int ColumnStep = 38;

    // How long a pressed button shows as the default button (ms).
    static int FlashTime();
    static void SetFlashTime(int ms);

    QFrame* Bevel1 = nullptr;
    QLineEdit* Edit = nullptr;
    QFrame* PanelM = nullptr;

    QPushButton* Button(int tag) const { return FButtons[size_t(tag)]; }
    // The caption of the memory panel ("M" or empty).
    QString PanelMCaption() const;
    const TCalcLogic& Logic() const { return FCalc; }

    // The form's handlers.
    void EditKeyDown(int& key, TShiftState shift);
    void EditKeyPress(QChar& key);
    void ButtonMouseDown(QPushButton* button);
    void PressButtonByKey(QPushButton* button);

protected:
    void FormCreate() override;
    void FormActivate() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void CreateButtons();
    void FlashButton(QPushButton* button);
    // Runs one button through the calculator and shows the outcome.
    void PressButton(QPushButton* button);
    void ShowState();

    TCalcLogic FCalc;
    std::array<QPushButton*, TCalcLogic::ButtonCount> FButtons{};
    TLabelW* FPanelMLabel = nullptr;
    // A Ctrl shortcut was taken: its control character is not a key press.
    bool FSwallowPress = false;
};
