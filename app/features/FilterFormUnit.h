#pragma once
// TFilterForm: the custom filter dialog "Фильтровать...", and the handlers of
// the filter presets and of the lower panel's search. Which rows a filter
// keeps is FilterUnit's (app/model); this unit ties it to the controls.
//
// The main window does not exist here yet: its Filter submenu and page
// caption are reached through IFilterHost (ProgramHost.h; not connected, it
// does nothing). The preset radio group, the search edit, buttons, check
// boxes and result label are TMyTypeUi's pointers, which the main window
// fills.

#include "FilterUnit.h"
#include "vclForms.h"

#include <QPointer>
#include <QRect>
#include <QString>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TDateTimePicker;
class TDrawGrid;
class TLabelW;

// What the search panel's layout is computed from: the scroll box the
// controls lie in, the state object's margin, text margin and button height,
// the widths of the measured texts in the panel's font, and the heights of
// the edit, the two check boxes and the result label.
struct TSearchMeasures {
    int BoxWidth = 0;
    int BoxHeight = 0;
    int Margin = 0;
    int TextMargin = 0;
    int ButtonHeight = 0;
    int DigitWidth = 0;         // "0"
    int ForwardTextWidth = 0;   // "Искать вперед"
    int CaseMeasureWidth = 0;   // "с учетом регистра0000"
    int HitsMeasureWidth = 0;   // "Совпадений по запросу: 00000"
    int EditTop = 0;
    int EditHeight = 0;
    int WholeHeight = 0;
    int CaseHeight = 0;
    int LabelHeight = 0;
    int CaptionLabelTop = -1;   // the search group's caption label; -1: none yet
    int GroupChrome = 0;        // the search group's height less its scroll box's
};

// Where the search controls go, which captions they take, and the lower
// panel's minimum height that follows from them.
struct TSearchLayout {
    QRect Edit;
    QRect Forward;
    QRect Back;
    QRect Whole;
    QRect Case;
    QPoint Label;
    bool ShortButtonCaptions = false;  // "Вперед"/"Назад"
    bool ShortBoxCaptions = false;     // "целиком"/"регистр"
    bool LongResultPrefix = false;     // "Cовпадений по запросу: "
    int LowerPanelMinHeight = 0;
};
TSearchLayout SearchControlsLayout(const TSearchMeasures& m);

class TFilterForm : public TVclForm {
    Q_OBJECT
public:
    explicit TFilterForm(QWidget* parent = nullptr);
    ~TFilterForm() override;

    // -- published controls ---------------------------------------------------------
    QGroupBox* DataGroupBox = nullptr;
    TDateTimePicker* DateS = nullptr;
    TDateTimePicker* DateDo = nullptr;
    QGroupBox* SumGroupBox = nullptr;
    QLineEdit* SumEditS = nullptr;
    QLineEdit* SumEditDo = nullptr;
    QGroupBox* OtherGroupBox = nullptr;
    QLineEdit* VidEdit = nullptr;
    QLineEdit* NameEdit = nullptr;
    QLineEdit* PurseEdit = nullptr;
    QLineEdit* UserEdit = nullptr;
    TLabelW* Label1 = nullptr;  // "Начальная дата"
    TLabelW* Label2 = nullptr;  // "Конечная дата"
    TLabelW* Label3 = nullptr;  // "Начальная сумма"
    TLabelW* Label4 = nullptr;  // "Конечная сумма"
    TLabelW* Label5 = nullptr;
    TLabelW* Label6 = nullptr;
    TLabelW* Label7 = nullptr;
    TLabelW* Label8 = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButtonF = nullptr;

    // -- published handlers ------------------------------------------------------------
    void FormCreate();
    // Centred over the main window and prepared for the current table at
    // each showing; the first field is entered by the form's rule.
    void FormShow() override;
    void FormClose();
    void OkButtonClick();
    void CancelButtonF_Click();

    // -- filtering ----------------------------------------------------------------------
    // Wires the preset radio group and the search edit's OnEnter; resets the
    // search state.
    void AttachPresetEvents();
    void FilterPresetClick();
    void ReapplyFilter(TDataGrid& view);
    void ReapplyCurrentFilter();
    void FilterByPeriod(double to, double from);
    void FilterByFields(TDataGrid& view, const TCustomFilterValues& filter);
    void ShowAllRows(TDataGrid& view, bool repaint);
    void ClearAllFilters();
    void StoreCustomFilter(TDataGrid& view, const TCustomFilterValues& filter);
    void PrepareForTable(TDataGrid& view);
    void UncheckFilterMenu();
    // The dialog may open for "Настраиваемый" (cleared while a plans tab
    // change re-applies the filter).
    bool DialogAllowed() const { return FDialogAllowed; }
    void SetDialogAllowed(bool allowed) { FDialogAllowed = allowed; }

    // -- search ----------------------------------------------------------------------------
    void RunSearch();
    void SearchButtonClick(QAbstractButton* button);
    // Enter searches forward and is swallowed (key becomes 0).
    void SearchEditKeyPress(QChar& key);
    void SearchOptionClick();
    void SearchTextChange();
    void SearchEditEnter();
    void ClearSearchHighlight();
    // Lays the search controls out in the scroll box that holds the edit
    // (nothing when the edit lies in none), sets their captions, the result
    // prefix (a shown count is written again with it) and the lower panel's
    // minimum height in the state object.
    void SetupSearchControls(QLineEdit* edit, QAbstractButton* forward, TLabelW* label, QCheckBox* caseBox,
                             QCheckBox* wholeBox, QAbstractButton* back);
    int SearchDirection() const { return FDirection; }
    QString ResultPrefix() const { return FResultPrefix; }

protected:
    // The search edit's OnEnter.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void CheckMenu(int index, bool checked);
    void SelectFirstRowWhenNone(TDataGrid& view);
    void SetCaptionForPreset(int preset);
    // The chosen preset's menu item checked, the view's grid focused when a
    // table page is shown in an enabled window.
    void MarkPresetChosen(TDataGrid& view, int preset);
    // On the debts grid: its cell selection again, so the repayments and
    // their pointer follow the current debt after a filter.
    void ReselectDebtCell(TDataGrid& view);
    void LayoutOtherBox(TDataGrid& view);
    // What a search reads: the table on show on the table pages (its
    // repayments included), the kind grid of the bases page's first two
    // tabs, the purses or users on its others; nothing elsewhere.
    struct TSearchTarget {
        TDataGrid* View = nullptr;
        TDataVidGrid* Kinds = nullptr;
    };
    TSearchTarget SearchTarget() const;
    TDrawGrid* SearchTargetGrid() const;

    bool FHitsBuilt = false;
    int FDirection = 1;
    int FFirstHit = -1;
    bool FKeepFilterOnClose = false;
    bool FSuppressPresetClick = false;
    bool FDialogAllowed = true;
    QString FResultPrefix;
    QString FCountText;
};

// The one dialog of the program (nil until the main window creates it).
TFilterForm* FilterForm();
void SetFilterForm(TFilterForm* form);
