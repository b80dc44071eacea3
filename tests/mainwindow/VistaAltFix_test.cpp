// The keyboard-cue repaint fix, run with the themes probe switched on (it is
// never on under Linux, where the component stays idle).
#include "VistaAltFixUnit.h"

#include "vclForms.h"
#include "vclGrids.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class ThemesOn {
public:
    // Swaps in a probe that always answers yes and keeps the old one, so the destructor can put it
    // back and later tests see the probe unchanged.
    ThemesOn() : FPrevious(SetThemesProbe([] { return true; })) {}
    ~ThemesOn() { SetThemesProbe(FPrevious); }

private:
    TThemesProbe FPrevious;
};

const TFormObj* EntryOf(const TVistaAltFix& fix, QWidget* form)
{
    // Linear search by form pointer. Null means the fix has not hooked that form, which happens
    // until an ApplicationIdle pass has run after the form was shown.
    for (const auto& e : fix.Entries())
        if (e->Form == form)
            return e.get();
    return nullptr;
}

TEST(VistaAltFix, InstallsNothingWithoutThemesOrAtDesignTime)
{
    QObject owner;
    TVistaAltFix plain(&owner);
    EXPECT_FALSE(plain.Active());  // Linux: the probe says no
    EXPECT_TRUE(plain.RepaintAll);
    // Themes are switched on only after plain was built, so plain, built while the probe said no,
    // must still hook nothing on idle. design is refused because of its second argument, even with
    // themes on.
    ThemesOn themes;
    TVistaAltFix design(&owner, true);
    EXPECT_FALSE(design.Active());
    TVclForm form;
    form.show();
    plain.ApplicationIdle();
    design.ApplicationIdle();
    EXPECT_TRUE(plain.Entries().empty());
    EXPECT_TRUE(design.Entries().empty());
}

TEST(VistaAltFix, EntriesFollowTheFormsAndAltAsksForARepaint)
{
    ThemesOn themes;
    QObject owner;
    TVistaAltFix fix(&owner);
    ASSERT_TRUE(fix.Active());
    auto first = std::make_unique<TVclForm>();
    first->show();
    fix.ApplicationIdle();
    ASSERT_NE(EntryOf(fix, first.get()), nullptr);

    // A form opened later is hooked on the next pass.
    TVclForm later;
    later.show();
    EXPECT_EQ(EntryOf(fix, &later), nullptr);
    fix.ApplicationIdle();
    const TFormObj* entry = EntryOf(fix, &later);
    ASSERT_NE(entry, nullptr);

    // Alt marks only the entry of the form that got it. The next idle pass repaints and clears the
    // mark.
    QTest::keyPress(&later, Qt::Key_Alt);
    EXPECT_TRUE(entry->NeedRepaint);
    EXPECT_FALSE(EntryOf(fix, first.get())->NeedRepaint);
    fix.ApplicationIdle();
    EXPECT_FALSE(entry->NeedRepaint);

    // A form that is gone loses its entry.
    first.reset();
    fix.ApplicationIdle();
    // Counts entries whose Form reads as null. The destroyed form must leave no such entry behind,
    // while the live form keeps its entry.
    EXPECT_EQ(std::count_if(fix.Entries().begin(), fix.Entries().end(), [](const auto& e) { return !e->Form; }), 0);
    EXPECT_NE(EntryOf(fix, &later), nullptr);
}

TEST(VistaAltFix, MessageChainReactsOnlyToTheCueChange)
{
    QWidget form;
    TFormObj entry(&form);
    // The message right after WM_UPDATEUISTATE checks that only the exact cue-change message sets
    // the flag.
    for (UINT message : {WM_PAINT, UINT(WM_UPDATEUISTATE + 1)})
        entry.WindowProc(message);
    EXPECT_FALSE(entry.NeedRepaint);
    entry.WindowProc(WM_UPDATEUISTATE);
    EXPECT_TRUE(entry.NeedRepaint);
}

TEST(VistaAltFix, RepaintCoversControlsButNotGrids)
{
    QWidget form;
    auto* panel = new QWidget(&form);
    auto* button = new QPushButton(panel);
    auto* grid = new TDrawGrid(&form);
    auto* inGrid = new QWidget(grid);
    // With true, the form and its child controls are collected, but a grid and everything inside
    // it are skipped. With false, only the form itself is returned.
    const auto all = TVistaAltFix::RepaintTargets(&form, true);
    auto has = [&](QWidget* w) { return std::find(all.begin(), all.end(), w) != all.end(); };
    EXPECT_TRUE(has(&form));
    EXPECT_TRUE(has(panel));
    EXPECT_TRUE(has(button));
    EXPECT_FALSE(has(grid));
    EXPECT_FALSE(has(inGrid));
    EXPECT_EQ(TVistaAltFix::RepaintTargets(&form, false), std::vector<QWidget*>{&form});
}

}  // namespace
