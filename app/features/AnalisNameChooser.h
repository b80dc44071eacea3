#pragma once
// AnalisNameChooser: the form "Выберите наименования расходов для анализа"
// that the analysis page opens for the names mode.
//
// What it guarantees:
//  - one check box per expense kind (left list) and one per name under it
//    (right list), in the order of the expense-kinds table; kind i and its
//    names carry Tag i + 1, and clicking a kind box gives all its names the
//    kind's state; the two buttons at the top untick and tick every box;
//  - TickedNames() is the choice as the computation takes it: the ticked
//    (kind, name) pairs (NameFilterKey), the first box of a pair deciding;
//  - a box taking the focus turns blue and becomes its list's current box, a
//    box losing it turns red;
//  - the form decides nothing about the analysis: "Принять", "Отмена" and
//    closing the window only call OnAccept, OnCancel and OnClosed.
// Icons come from "<folder>/Icons/noselected.bmp" and ".../selected.bmp";
// a missing file leaves its button without a glyph.

#include "vclForms.h"

#include <QRect>
#include <QScrollArea>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;
class QToolButton;
class TLabelW;
class TMemTable;

// Where the chooser's controls go in a client area of w x h: the two lists
// side by side, (w - 15) / 2 - margin wide, the left one at 5, the right one
// ending margin + 5 from the right edge; the buttons 20 pixels above the
// bottom, centred under their list; the lists ending 20 pixels above the
// buttons, under their captions.
struct TChooserLayout {
    QRect KindsLabel;
    QRect NamesLabel;
    QRect KindBox;
    QRect NameBox;
    QRect AcceptButton;
    QRect CancelButton;
};
TChooserLayout ChooserLayout(int clientWidth, int clientHeight, int margin, QSize button, int labelHeight);

// A list of the chooser: the mouse wheel scrolls it 4 pixels per step.
class TChooserScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TChooserScrollBox(QWidget* parent = nullptr);
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    int FTag = 0;
};

class TAnalisChoiceForm : public TVclForm {
    Q_OBJECT
public:
    // iconFolder: the program folder the icons are looked for in.
    explicit TAnalisChoiceForm(const QString& iconFolder, QWidget* parent = nullptr);
    ~TAnalisChoiceForm() override;

    QToolButton* DeselectButton = nullptr;  // noselected.bmp: unticks everything
    QToolButton* SelectButton = nullptr;    // selected.bmp: ticks everything
    TLabelW* KindsLabel = nullptr;
    TLabelW* NamesLabel = nullptr;
    TChooserScrollBox* KindBox = nullptr;   // Tag 0
    TChooserScrollBox* NameBox = nullptr;   // Tag 1
    QPushButton* AcceptButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // The old boxes go; one ticked box per kind row (field 0) and per name
    // (fields 1..) of the kinds table.
    void Fill(const TMemTable* kinds);
    void FreeChecks();
    bool HasNameChecks() const { return !FNameChecks.empty(); }
    const std::vector<QCheckBox*>& KindChecks() const { return FKindChecks; }
    const std::vector<QCheckBox*>& NameChecks() const { return FNameChecks; }
    int NameTag(size_t index) const { return index < FNameTags.size() ? FNameTags[index] : 0; }
    QSet<QString> TickedNames() const;
    void SetAllChecked(bool checked);

    // The last box of each list that took the focus.
    QCheckBox* CurrentKind() const { return FCurrentKind; }
    QCheckBox* CurrentName() const { return FCurrentName; }
    // The first box of each list takes the focus in turn, the names last.
    void FocusFirstBoxes();

    void SetMargin(int margin) { FMargin = margin; }
    void LayoutChooser();

    std::function<void()> OnAccept;
    std::function<void()> OnCancel;
    // The window was closed (not by a button); the boxes are gone by then.
    std::function<void()> OnClosed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void FormActivate() override;
    void FormResize() override;
    void FormClose(TCloseAction& action) override;

private:
    QCheckBox* AddCheck(TChooserScrollBox* box, const QString& text, int index);
    void KindClicked(QCheckBox* kind);

    std::vector<QCheckBox*> FKindChecks;
    std::vector<QCheckBox*> FNameChecks;
    std::vector<int> FNameTags;
    std::vector<QString> FNamePairs;  // NameFilterKey of each name box
    QCheckBox* FCurrentKind = nullptr;
    QCheckBox* FCurrentName = nullptr;
    int FMargin = 0;
    int FStep = 16;
};
