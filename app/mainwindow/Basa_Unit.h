#pragma once
// TBase_Form: the program's information dialog. A picture, a framed block of
// four lines (one of them a link) and "Ok". Its texts are kept scrambled and
// built at run time by UnscrambleText. Two label sets exist side by side:
// the first for the Help menu (Tag 1), the second, bold, for the first-start
// showing (Tag 0), after which "Ok" also shows the log-in form.
//
// The dialog's creation also fills the state object with the other texts
// kept scrambled: the file names of the export program and of the table
// printer (which the hand-offs start), their titles, and the help file's
// name (which F1 opens); and it keeps the margin measure W there.

#include "vclForms.h"

#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

class QFrame;
class QLabel;
class QPushButton;
class TLabelW;

// Every text kept scrambled, by what it is.
enum class TStoredText {
    Caption,  // the dialog's caption
    About1,   // the first set's lines 1, 2 and 4 (line 2 is also the second set's line 3)
    Version,
    About4,
    Link,      // the link of both sets
    Welcome1,  // the second set's lines 1 and 2
    Welcome2,
    ExportProgram,  // the state object's four strings
    ExportTitle,
    PrinterTitle,
    PrinterProgram,
    HelpFile,  // the help file's name in the program's folder
};
inline constexpr int StoredTextCount = int(TStoredText::HelpFile) + 1;

// The stored values of a text; UnscrambleText turns them into the text.
std::span<const uint16_t> StoredTextData(TStoredText which);
// The text itself, built now.
QString StoredText(TStoredText which);

class TBase_Form : public TVclForm {
    Q_OBJECT
public:
    // mainWindow: the window whose font the dialog takes, over which it is
    // centred and the link is opened (nullptr: none yet).
    explicit TBase_Form(QWidget* mainWindow = nullptr, QWidget* parent = nullptr);
    ~TBase_Form() override;

    // One character per value: byte i = ((low byte of value i) XOR (low byte
    // of 99 * i + 1100)) - 52 modulo 256, i counting from 1; the bytes are
    // code page 1251 text.
    static QString UnscrambleText(std::span<const uint16_t> data);

    QLabel* Image1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QPushButton* Button1 = nullptr;
    // The two label sets; the link is [2] of the first and [3] of the second.
    std::array<TLabelW*, 4> LabelsA{};
    std::array<TLabelW*, 4> LabelsB{};

    // The margin measure: the width of "9999" in the main window's font,
    // also kept in the state object.
    int W() const { return FW; }
    // The widest label measured at creation.
    int WidestLabel() const { return FWidestLabel; }

    void Button1Click();
    void OpenLink();
    // Shows the set of the tag (non-zero: the first) and lays it out.
    void Relayout(intptr_t tag);

protected:
    void FormCreate() override;
    void FormActivate() override;

private:
    TLabelW* CreateInfoLabel(int top, bool bold, TStoredText text);
    void MakeLink(TLabelW* label);
    void BuildLayoutA();
    void BuildLayoutB();
    void SizeLabelsWide();
    void SizeLabelsNarrow();
    void SizeLabels(const std::array<TLabelW*, 4>& labels, int bevelExtra);

    QPointer<QWidget> FMainWindow;
    int FW = 0;
    int FWidestLabel = 0;
};

// The dialog kept for the program (set when one is created).
TBase_Form* Base_Form();
