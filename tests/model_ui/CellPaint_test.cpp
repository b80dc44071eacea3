// The decisions of the cell painting made in colours, and the grid's arrow
// keys, without painting.
#include "ModelUiFixture.h"

#include "CellPaint.h"

#include "winKeys.h"

using namespace modeltest;

namespace {

// Checks two decisions behind cell painting without drawing anything. CellColors turns a cell's
// title and selection state, the focus place and its mark into a background and text colour.
// MoveCellByKey turns a key into the next cell and reports when moving down off the last row needs
// a new row. Each test loops over a table of cases. Only the colour test uses the fixture's widget
// state, for ResolveColor.
class CellPaintTest : public TUiStateTest {};

} // namespace

TEST_F(CellPaintTest, CellColoursByPlaceAndMark)
{
    // Three distinct colours, so each case shows which passed-in colour CellColors picked.
    const TColor fixed = 0x123456, sel = 0xAA0000, sel2 = 0x00BB00;
    struct Case {
        bool title, selected;
        TFocusPlace focus;
        TCellMark mark;
        TColor bg, fg;
    } cases[] = {
        {true, false, TFocusPlace::Grid, TCellMark::Red, fixed, clBtnText},
        {false, true, TFocusPlace::Grid, TCellMark::Red, sel, clHighlightText},
        {false, true, TFocusPlace::EditBox, TCellMark::None, clWhite, clBtnText},
        {false, true, TFocusPlace::Elsewhere, TCellMark::None, sel2, clBtnText},
        {false, false, TFocusPlace::Grid, TCellMark::Grey, clWhite, 0x808080},
        {false, false, TFocusPlace::Grid, TCellMark::Red, clWhite, 0x0000FF},
        {false, false, TFocusPlace::Grid, TCellMark::None, clWhite, clBtnText},
    };
    for (const Case& c : cases) {
        const TCellColors got = CellColors(c.title, c.selected, c.focus, c.mark, fixed, sel, sel2);
        EXPECT_EQ(got.Background, c.bg);
        EXPECT_EQ(got.Text, c.fg);
    }
    // A plain RGB value passes through ResolveColor unchanged, while a system colour constant
    // comes back as a value below 0x1000000.
    EXPECT_EQ(GeneralUi().ResolveColor(0x00FFEEDD), 0x00FFEEDDu);
    EXPECT_LT(GeneralUi().ResolveColor(clBtnFace), 0x1000000u);
}

TEST(CellPaint, ArrowKeysMoveTheCell)
{
    // 3 columns, rows 0..3.
    struct Case {
        QPoint from;
        int key;
        QPoint to;
        // Set only when DOWN is pressed on the last row (row 3 of rows 0..3); the cell stays put
        // and a new row is asked for.
        bool needRow;
    } cases[] = {
        {{0, 2}, VK_LEFT, {0, 2}, false},  {{1, 2}, VK_LEFT, {0, 2}, false}, {{1, 1}, VK_UP, {1, 1}, false},
        {{1, 2}, VK_UP, {1, 1}, false},    {{2, 2}, VK_RIGHT, {2, 2}, false}, {{1, 2}, VK_DOWN, {1, 3}, false},
        {{1, 3}, VK_DOWN, {1, 3}, true},   {{1, 3}, VK_RETURN, {1, 3}, false},
    };
    for (const Case& c : cases) {
        bool need = false;
        // The key is streamed so that a failing case names itself.
        EXPECT_EQ(MoveCellByKey(c.from, c.key, 3, 4, &need), c.to) << c.key;
        EXPECT_EQ(need, c.needRow) << c.key;
    }
}
