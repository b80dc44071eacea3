// The filter dialog, the preset radio group and the search controls driven
// through their widgets, on a small expenses table ("today" is 15.03.2024).

#include "../model_ui/ModelUiFixture.h"

#include "FilterFormUnit.h"
#include "LabelW.h"
#include "ModelTexts.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

using namespace modeltest;

namespace {

const QString Ruble = QStringLiteral("рубль");

// QTest::keyClicks knows ASCII only: Cyrillic letters go as key events with their text.
void TypeText(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

class FilterFormTest : public TUiStateTest {
protected:
    FilterFormTest()
    {
        FilterUnit_Initialize();
        SetPurses({{Ruble, "1", "0", "1"}});
        TDataGrid& v = SetView(TagRashod, {
            {"15.03.2024", "Еда", "Хлеб", "50", Ruble, "", "Иван"},
            {"14.03.2024", "Еда", "Молоко", "80", Ruble, "", "Мария"},
            {"01.03.2024", "Ёлки", "ЁЛКА", "200", Ruble, "", "Иван"},
            {"10.02.2024", "Еда", "хлеб", "40", Ruble, "", "Иван"},
            {"15.03.2024", "", "", "", "", "", ""},
        });
        v.SetupDate = Serial("15.03.2024");
        FGrid = std::make_unique<TDrawGrid>();
        FGrid->resize(500, 300);
        AttachGrid(v, FGrid.get());
        FGrid->SetColCount(v.ColCount());
        My().SwitchCurrentView(&v);

        FPresets = std::make_unique<TRadioGroup>();
        FPresets->SetItems(FilterPresetItems());
        FSearch = std::make_unique<QLineEdit>();
        FSearch->resize(300, 24);
        FWhole = std::make_unique<QCheckBox>();
        FCase = std::make_unique<QCheckBox>();
        FResult = std::make_unique<TLabelW>();
        FBack = std::make_unique<QPushButton>();
        FForward = std::make_unique<QPushButton>();
        Ui().FilterCheckListBox = FPresets.get();
        Ui().SearchEdit = FSearch.get();
        Ui().WholeCheckBox = FWhole.get();
        Ui().RegisterCheckBox = FCase.get();
        Ui().ResultSeathLabel = FResult.get();
        Ui().SearchBackButton = FBack.get();
        Ui().SearchForwardButton = FForward.get();

        FForm = std::make_unique<TFilterForm>();
        FHostInstalled.Install(&FMenu);
        FForm->DoCreate();
        FForm->AttachPresetEvents();
        QObject::connect(FSearch.get(), &QLineEdit::textChanged, [this] { FForm->SearchTextChange(); });
    }
    ~FilterFormTest() override
    {
        FForm.reset();
        FHostInstalled.Remove();
        FilterUnit_Finalize();
    }

    TDataGrid& View() { return My().RashodView; }

    std::set<int32_t> Kept()
    {
        std::set<int32_t> kept;
        for (size_t i = 0; i < View().ShownFlags.size(); ++i)
            if (View().ShownFlags[i])
                kept.insert(int32_t(i));
        return kept;
    }

    std::unique_ptr<TDrawGrid> FGrid;
    std::unique_ptr<TRadioGroup> FPresets;
    std::unique_ptr<QLineEdit> FSearch;
    std::unique_ptr<QCheckBox> FWhole, FCase;
    std::unique_ptr<TLabelW> FResult;
    std::unique_ptr<QPushButton> FBack, FForward;
    std::unique_ptr<TFilterForm> FForm;
    // The Filter submenu: which items are checked.
    struct TFilterMenu : IFilterHost {
        void CheckFilterMenuItem(int index, bool checked) override { Checked[index] = checked; }
        bool& operator[](int index) { return Checked[index]; }
        std::map<int, bool> Checked;
    } FMenu;
    THostInstallation<IFilterHost> FHostInstalled;
};

TEST_F(FilterFormTest, DialogAppliesTheTypedFilterOnAccept)
{
    FForm->show();
    EXPECT_EQ(FForm->windowTitle(), QStringLiteral("Фильтровать..."));
    EXPECT_EQ(FForm->SumEditS->text(), "-1");
    EXPECT_EQ(FForm->DateS->Date(), QDate(2024, 3, 15));
    EXPECT_TRUE(FForm->NameEdit->isVisible());
    FForm->DateS->SetDate(QDate(2024, 1, 1));
    TypeText(FForm->NameEdit, QStringLiteral("ХЛЕБ"));
    FForm->SumEditDo->clear();
    TypeText(FForm->SumEditDo, QStringLiteral("45"));

    // The layout keeps the other box's edits apart and the buttons below it.
    const int gap = FForm->DateDo->y() - FForm->DateS->y() - FForm->DateDo->height();
    EXPECT_EQ(FForm->NameEdit->y(), FForm->VidEdit->y() + FForm->VidEdit->height() + gap);
    EXPECT_EQ(FForm->OtherGroupBox->height(), FForm->UserEdit->y() + 2 * FForm->UserEdit->height());
    EXPECT_GT(FForm->OkButton->y(), FForm->OtherGroupBox->geometry().bottom());
    EXPECT_EQ(FForm->OkButton->width(), FForm->CancelButtonF->width());

    const QString shot = QStringLiteral(CORVELLO_BINARY_DIR "/filter_form.png");
    EXPECT_TRUE(FForm->grab().save(shot));

    QTest::mouseClick(FForm->OkButton, Qt::LeftButton);
    EXPECT_EQ(Kept(), (std::set<int32_t>{3}));  // "хлеб" at 40; "Хлеб" at 50 is over the bound
    EXPECT_EQ(View().FilterMode, FilterCustom);
    EXPECT_TRUE(View().FilterActive);
    EXPECT_EQ(View().CustomFilter.Name, "ХЛЕБ");
    EXPECT_FALSE(View().CustomFilter.SumFrom.has_value());
    EXPECT_EQ(FPresets->ItemIndex(), FilterCustom);
    EXPECT_TRUE(FMenu[FilterCustom]);
    EXPECT_EQ(FForm->ModalResult(), 1);
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_EQ(View().GridRowCount(), 3);
    EXPECT_EQ(FGrid->RowCount(), 3);
}

TEST_F(FilterFormTest, CancelDropsTheFilter)
{
    FPresets->SetItemIndex(FilterToday);
    EXPECT_EQ(Kept(), (std::set<int32_t>{0}));
    FForm->show();
    QTest::mouseClick(FForm->CancelButtonF, Qt::LeftButton);
    EXPECT_FALSE(View().FilterActive);
    EXPECT_EQ(View().FilterMode, FilterNone);
    EXPECT_EQ(FPresets->ItemIndex(), FilterNone);
    EXPECT_EQ(Kept().size(), 6u);
}

// The dialog opened by «Настраиваемый» again and again: every opening
// enters «Начальная дата» with its day selected, however the one before it
// ended, so that Right, 11 puts 11 into the month, and a whole date typed
// replaces the whole date.
TEST_F(FilterFormTest, EveryOpeningEntersTheStartDateWithItsDaySelected)
{
    // Opened over a main window, active before each opening and after it.
    TVclForm main;
    main.resize(600, 500);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    Ui().MainForm = &main;
    const struct {
        const char* Name;
        std::function<void()> End;
    } endings[] = {
        {"Принять", [this] { QTest::mouseClick(FForm->OkButton, Qt::LeftButton); }},
        {"Отмена", [this] { QTest::mouseClick(FForm->CancelButtonF, Qt::LeftButton); }},
        {"Escape in «Конечная сумма»",
         [this] {
             FForm->SumEditDo->setFocus(Qt::MouseFocusReason);
             QTest::keyClick(FForm->SumEditDo, Qt::Key_Escape);
         }},
        {"the close box after a click on «Конечная дата»",
         [this] {
             FForm->DateDo->setFocus(Qt::MouseFocusReason);
             FForm->close();
         }},
    };
    const struct {
        const char* Keys;
        const char* Typed;
    } typings[] = {{"R11", "15.11.2024"}, {"05112026", "05.11.2026"}};
    int opening = 0;
    for (const auto& typing : typings)
        for (const auto& ending : endings) {
            SCOPED_TRACE(testing::Message()
                         << "opening " << ++opening << ", keys " << typing.Keys << ", then: " << ending.Name);
            QString selected, typed;
            bool focused = false;
            QTimer::singleShot(10, [&] {
                (void)QTest::qWaitFor([&] { return QApplication::focusWidget() == FForm->DateS; }, 2000);
                focused = QApplication::focusWidget() == FForm->DateS;
                selected = FForm->DateS->findChild<QLineEdit*>()->selectedText();
                for (const char* k = typing.Keys; *k; ++k)
                    if (QWindow* window = QGuiApplication::focusWindow())
                        QTest::keyClick(window, *k == 'R' ? Qt::Key_Right : Qt::Key(Qt::Key_0 + (*k - '0')));
                typed = FForm->DateS->TypedText();
                ending.End();
            });
            QTimer guard;  // never hang
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, [this] { FForm->SetModalResult(mrAbort); });
            guard.start(5000);
            FPresets->SetItemIndex(FilterNone);
            FPresets->SetItemIndex(FilterCustom);
            EXPECT_TRUE(focused) << "«Начальная дата» has the focus";
            EXPECT_EQ(selected, "15") << "its day selected";
            EXPECT_EQ(typed, typing.Typed);
            EXPECT_FALSE(FForm->isVisible());
            EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
        }
    Ui().MainForm = nullptr;
}

TEST_F(FilterFormTest, LabelsFollowTheTable)
{
    struct Case {
        int tag;
        const char16_t* kind;
        bool name;
        const char16_t* nameLabel;
    } cases[] = {
        {TagRashod, ModelTexts::FilterExpenseKind, true, ModelTexts::FilterExpenseName},
        {TagDohod, ModelTexts::FilterIncomeKind, false, ModelTexts::FilterExpenseName},
        {TagDolg, ModelTexts::FilterCategory, true, ModelTexts::FilterDebtor},
        {TagPlan, ModelTexts::FilterExpenseKind, true, ModelTexts::FilterExpenseName},
        {TagPlanDohod, ModelTexts::FilterIncomeKind, false, ModelTexts::FilterExpenseName},
    };
    FForm->show();
    for (const Case& c : cases) {
        SetupTableView(*My().ViewByTag(c.tag), c.tag);
        FForm->NameEdit->setText("x");
        FForm->PrepareForTable(*My().ViewByTag(c.tag));
        EXPECT_EQ(FForm->Label5->Caption(), QString::fromUtf16(c.kind)) << c.tag;
        EXPECT_EQ(FForm->NameEdit->isVisible(), c.name) << c.tag;
        EXPECT_EQ(FForm->Label6->Caption(), QString::fromUtf16(c.nameLabel)) << c.tag;
        EXPECT_TRUE(FForm->NameEdit->text().isEmpty());
        // Without the name edit the purse edit moves up into its place.
        const QWidget* above = c.name ? static_cast<QWidget*>(FForm->NameEdit) : FForm->VidEdit;
        EXPECT_GT(FForm->PurseEdit->y(), above->y()) << c.tag;
    }
}

TEST_F(FilterFormTest, PresetClicksFilterAndRemoveIncompleteRows)
{
    WriteField(View().Table->GetRow(1), 2, u"");  // no name: removed by any preset click
    FPresets->SetItemIndex(FilterMonth);
    EXPECT_EQ(View().Table->RowCount(), 4);
    EXPECT_EQ(Kept(), (std::set<int32_t>{0, 1}));  // Хлеб, ЁЛКА (rows moved up)
    EXPECT_EQ(View().FilterMode, FilterMonth);
    EXPECT_EQ(View().FilterTotal, 250);
    FPresets->SetItemIndex(FilterNone);
    EXPECT_FALSE(View().FilterActive);
    EXPECT_EQ(View().GridRowCount(), 5);

    // A repayment view never filters.
    View().Tag = TagVozvrat;
    FPresets->SetItemIndex(FilterToday);
    EXPECT_FALSE(View().FilterActive);
    View().Tag = TagRashod;
}

TEST_F(FilterFormTest, SearchStepsThroughHitsAndWraps)
{
    TypeText(FSearch.get(), QStringLiteral("хлеб"));
    ASSERT_EQ(My().SearchMatches, (std::vector<QPoint>{{2, 1}, {2, 4}}));
    EXPECT_EQ(My().SearchMatchIndex, 0);
    EXPECT_TRUE(FResult->Caption().endsWith(QStringLiteral(": 2"))) << FResult->Caption().toStdString();
    EXPECT_TRUE(FResult->Caption().startsWith(u'C'));  // the Latin C the program always wrote
    QChar enter(13);
    FForm->SearchEditKeyPress(enter);
    EXPECT_EQ(enter, QChar(0));
    EXPECT_EQ(My().SearchMatchIndex, 1);
    FForm->SearchButtonClick(FForward.get());
    EXPECT_EQ(My().SearchMatchIndex, 0);
    FForm->SearchButtonClick(FBack.get());  // back from the first wraps to the last
    EXPECT_EQ(My().SearchMatchIndex, 1);

    FWhole->setChecked(true);
    FForm->SearchOptionClick();
    EXPECT_TRUE(My().SearchMatches.empty());
    FSearch->setText(QStringLiteral("ЁЛКА"));
    EXPECT_EQ(My().SearchMatches, (std::vector<QPoint>{{2, 3}}));
    FSearch->setText(QStringLiteral("ёлк"));  // whole cells only
    EXPECT_TRUE(My().SearchMatches.empty());
    EXPECT_EQ(FResult->Caption(), QStringLiteral("Совпадений нет"));
}

// The search reads the grid of the page on show: the repayments on the debts
// page, never the bases page's kind grid left behind in the kind record; that
// one only on the bases page's kind tabs.
TEST_F(FilterFormTest, SearchReadsTheGridOfThePageOnShow)
{
    TDataVidGrid& kinds = My().VidRashodView;
    kinds.Table = MakeRef<TMemTable>();
    Fill(kinds.Table.get(), {{"Еда", "хлеб"}});
    TDrawGrid kindGrid;
    kinds.Grid = LinkGrid(&kindGrid);
    kinds.SetGridColCount(1);
    kinds.SetGridRowCount(3);
    My().SwitchCurrentVidView(&kinds);

    TDataGrid repayments;
    SetupTableView(repayments, TagVozvrat);
    Fill(repayments.Table.get(), {{"01.03.2024", "100", Ruble, "Иван"}});
    repayments.RowCount = 1;
    repayments.ResetRowMap(2);
    repayments.SetGridRowCount(2);
    TDrawGrid repaymentGrid;
    AttachGrid(repayments, &repaymentGrid);
    My().SwitchCurrentView(&repayments);

    QStackedWidget notebook;
    for (int i = 0; i <= PageBase; ++i)
        notebook.addWidget(new QWidget);
    TTabControl tabs;
    tabs.SetTabs({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    Ui().MainNotebook = &notebook;
    Ui().TabBase = &tabs;

    struct TCase {
        int Page, Tab;
        const char* Text;
        std::vector<QPoint> Hits;
    };
    for (const TCase& c :
         {TCase{PageDolg, 0, "рубль", {{2, 1}}}, TCase{PageDolg, 0, "хлеб", {}}, TCase{PageBase, 0, "хлеб", {{0, 1}}},
          TCase{PageBase, 3, "хлеб", {}}, TCase{PageAnalis, 0, "рубль", {}}}) {
        notebook.setCurrentIndex(c.Page);
        tabs.SetTabIndex(c.Tab);
        FSearch->clear();
        TypeText(FSearch.get(), QString::fromUtf8(c.Text));
        EXPECT_EQ(My().SearchMatches, c.Hits) << "page " << c.Page << " tab " << c.Tab << " " << c.Text;
    }
    Ui().MainNotebook = nullptr;
    Ui().TabBase = nullptr;
    My().SwitchCurrentVidView(nullptr);
    My().SwitchCurrentView(&View());
}

} // namespace

// The search panel's layout from its measures: the edit takes two thirds of
// the box, the buttons sit right of it (cut to the box), the captions shorten
// when they would not fit, the left-over height spreads between the edit,
// the boxes and the label, and the lower panel's minimum follows the case box.
TEST(SearchControlsLayout, FollowsTheBoxSize)
{
    TSearchMeasures m;
    m.Margin = 17;
    m.TextMargin = 16;
    m.ButtonHeight = 25;
    m.DigitWidth = 7;            // button 13 * 7 + 16 = 107
    m.ForwardTextWidth = 90;     // long captions from 100 pixels
    m.CaseMeasureWidth = 130;    // long box captions from an edit of 135
    m.HitsMeasureWidth = 180;    // the long prefix from an edit of 185
    m.EditHeight = 22;
    m.WholeHeight = 18;
    m.CaseHeight = 18;
    m.LabelHeight = 16;
    m.CaptionLabelTop = 0;
    const struct {
        int width, height;
        QRect edit, forward, whole, caseBox;
        QPoint label;
        bool shortButtons, shortBoxes, longPrefix;
        int minHeight;
    } cases[] = {
        // Wide and tall: (400 - 17) * 2 / 3 - 17 = 238; d = 200 - 74 = 126, e = (126 - 15) / 8 = 13.
        {400, 200, {0, 0, 238, 22}, {248, 0, 107, 25}, {0, 48, 236, 18}, {0, 79, 236, 18}, {0, 110},
         false, false, true, (79 + 36) * 2},
        // Narrow: edit (200 - 17) * 2 / 3 - 17 = 105; the button would stick out: 200 - 34 - 105 = 61.
        {200, 80, {0, 0, 105, 22}, {115, 0, 61, 25}, {0, 22, 103, 18}, {0, 40, 103, 18}, {0, 58},
         true, true, false, (40 + 36) * 2},
        // Low: d = 80 - 74 = 6, d - 15 and d - 8 both negative: no spacing.
        {300, 80, {0, 0, 171, 22}, {181, 0, 107, 25}, {0, 22, 169, 18}, {0, 40, 169, 18}, {0, 58},
         false, false, false, (40 + 36) * 2},
        // d = 85 - 74 = 11: d - 15 negative, d - 8 = 3, 3 div 8 = 0.
        {300, 85, {0, 0, 171, 22}, {181, 0, 107, 25}, {0, 22, 169, 18}, {0, 40, 169, 18}, {0, 58},
         false, false, false, (40 + 36) * 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        m.BoxWidth = c.width;
        m.BoxHeight = c.height;
        const TSearchLayout l = SearchControlsLayout(m);
        EXPECT_EQ(l.Edit, c.edit);
        EXPECT_EQ(l.Forward, c.forward);
        EXPECT_EQ(l.Back, QRect(c.forward.x(), 28, c.forward.width(), 25)) << "3 pixels under the forward button";
        EXPECT_EQ(l.Whole, c.whole);
        EXPECT_EQ(l.Case, c.caseBox);
        EXPECT_EQ(l.Label, c.label);
        EXPECT_EQ(l.ShortButtonCaptions, c.shortButtons);
        EXPECT_EQ(l.ShortBoxCaptions, c.shortBoxes);
        EXPECT_EQ(l.LongResultPrefix, c.longPrefix);
        EXPECT_EQ(l.LowerPanelMinHeight, c.minHeight);
    }
    // The caption label's top counts five times; without it the minimum is 200.
    m.BoxWidth = 400;
    m.BoxHeight = 200;
    m.CaptionLabelTop = 3;
    EXPECT_EQ(SearchControlsLayout(m).LowerPanelMinHeight, (79 + 36) * 2 + 15);
    m.CaptionLabelTop = -1;
    EXPECT_EQ(SearchControlsLayout(m).LowerPanelMinHeight, 200);
    // Under a caption of 40 pixels the two stacked buttons (28 + 25) ask for
    // more: a group of (panel - 25) / 2 - 5 holds 40 + 53 only from 212 on.
    m.CaptionLabelTop = 0;
    m.BoxWidth = 300;
    m.BoxHeight = 80;  // the boxes alone ask for (40 + 36) * 2
    m.GroupChrome = 40;
    const int minimum = SearchControlsLayout(m).LowerPanelMinHeight;
    EXPECT_GE((minimum - 25) / 2 - 5, 40 + 53);
    EXPECT_LT((minimum - 2 - 25) / 2 - 5, 40 + 53) << "and not much more";
}
