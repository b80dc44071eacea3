#pragma once
// MainBtnPanelUnit: the page panel at the left of the main window.
//
// Six entries, one per notebook page (the index of an entry is its page),
// each an image over a caption. An entry under the mouse is highlighted; a
// 20 ms timer keeps checking the cursor while any entry is, so the last entry
// the mouse left loses its highlight within one tick. A click on an entry, its
// image or its caption (and F2-F7) switches the page: the view, the lower
// panel, the filter, the commands and the totals caption follow the page.
//
// "Исправить запись" works by its mode (the button's Tag): 0 opens the
// editor on the current cell; 1 (a kind picker beside a table has the
// focus) takes the picked entry to the bases page in edit-record mode: the
// button reads "Принять" (Tag 2), and pressing it returns to the table page
// the user came from with the picker's cell selected again. Any page switch
// ends the mode. The kind pickers' popup adds an entry or edits one the
// same way.
//
// TMainBtnPanelClass has one global instance (MainBtnPanelUnit_Initialize /
// _Finalize). What it remembers between switches (pages visited since the
// load, the page-switch flag, the filter mode of the page left) lives in the
// instance; everything else in the state object and the main window.

#include <QAbstractButton>
#include <QPoint>
#include <QPointer>

#include <bitset>
#include <functional>

class QLabel;
class QTimer;
class TLabelW;

// One entry: a 60 x 60 image over a caption. It paints its own background
// in its colour and, while its page is shown, a lowered inner bevel.
class TPageEntry : public QAbstractButton {
    Q_OBJECT
public:
    TPageEntry(int page, QWidget* parent);

    int Page() const { return FPage; }
    QLabel* Image() const { return FImage; }
    TLabelW* Label() const { return FLabel; }

    // Hovered: the highlight colour on its own background; otherwise the
    // panel's colour and the parent's background.
    bool Hovered() const { return FHovered; }
    void SetHovered(bool hovered);
    QColor BackgroundColor() const;
    bool Lowered() const { return FLowered; }
    void SetLowered(bool lowered);

    // Image and caption placed for the entry's size (the caption 7 pixels
    // above the bottom, centred or at left 2 when wider; the image centred
    // in the space above it less 6 pixels).
    void LayoutContents();

    QSize sizeHint() const override;

Q_SIGNALS:
    // The mouse moved over the entry, its image or its caption.
    void MouseMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int FPage;
    QLabel* FImage;
    TLabelW* FLabel;
    bool FHovered = false;
    bool FLowered = false;
};

class TMainBtnPanelClass {
public:
    static constexpr int HoverInterval = 20;  // ms
    static constexpr int PageCount = 6;

    // -- hover ------------------------------------------------------------------
    // Whether the cursor lies in the entry's client rectangle on the screen;
    // the entry's colour follows.
    bool HoverPanel(TPageEntry* entry);
    // HoverPanel on all six; true when one is hovered.
    bool HoverAnyPanel();
    // The mouse moved over an entry or its image: the timer starts when the
    // cursor is over an entry and the timer is off.
    void ImageMouseMove();
    // The timer's tick: checks again and stops once no entry is hovered.
    void HoverTimer();
    // Where the cursor is on the screen (QCursor::pos unless replaced).
    std::function<QPoint()> CursorPos;

    // -- pages ------------------------------------------------------------------
    // The entry's page (sender is the entry, or its image or caption).
    void SwitchPage(QObject* sender);
    void LayoutLowerPanel(int page);
    // The totals group's caption for the page (page 5 leaves it).
    void TotalsCaption(int page);

    // -- "Исправить запись" and the kind pickers' popup ------------------------------
    void PravkaButtonClick();
    // A table page's record edited: the editor on the current cell, and a
    // kind double-clicked on the picker meanwhile goes into this row.
    void EditCurrentRecord();
    // Works on the grid last right-clicked (or focused) among the kind
    // pickers; any other grid: nothing.
    void EnterEditRecordMode();
    // "Добавить запись": the bases page's kind tab with an editor on the
    // first free entry of the picker's kind.
    void AddVidMenuClick();
    // "Исправить запись".
    void RenameVidMenuClick() { EnterEditRecordMode(); }

    bool PageVisited(int page) const { return page >= 0 && page < PageCount && FVisited.test(size_t(page)); }
    void MarkPageVisited(int page);
    // A load starts again from "no page visited".
    void ResetVisitedPages() { FVisited.reset(); }
    // Set while SwitchPage runs.
    bool PageSwitching() const { return FSwitching; }
    // The filter mode of the table page switched to last.
    int PreviousFilterMode() const { return FPreviousFilterMode; }

private:
    void LeavePage(int page);
    void EnterPage(int page);
    void SetLowerGroups(int page);
    // To the bases page on a kind tab (the picker's kinds: 0 expenses, 1 incomes).
    void ShowKindTab(int tab);

    std::bitset<PageCount> FVisited;
    bool FSwitching = false;
    int FPreviousFilterMode = 0;
    // On the purses tab: whether the purse grid (rather than the transfers)
    // was the view when the bases page was left.
    bool FPursesShown = true;
};

// The global instance (asserts when the unit has not started).
TMainBtnPanelClass& MainBtnPanelClass();
bool MainBtnPanelStarted();

// Counted unit start-up.
void MainBtnPanelUnit_Initialize();
void MainBtnPanelUnit_Finalize();
