// The steps a person takes on a loaded base, for the running program's
// benchmark (mainwindow_bench.cpp prints them).
#include "mainwindow_bench.h"

#include "ArhiveUnit.h"
#include "EditUnit.h"
#include "FilterFormUnit.h"
#include "FilterUnit.h"
#include "GeneralUnitUi.h"
#include "MainBtnPanelUnit.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "RashodGridUnit.h"

#include "kdMemTable.h"
#include "uiFileDialogSeam.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

// Every step except the start runs on one session in a fixed order, `runs` times, and is reduced
// to its median, so each step meets the state the earlier ones left: committed sums, a sorted
// grid, a search box holding the word.
TUserSteps UserStepsMs(const QString& dataHome, int runs)
{
    TUserSteps out;
    std::vector<double> starts;
    // Three fresh sessions, each timed from log-in through the load to one repaint; the time is
    // taken before `s` leaves scope, so the session's teardown stays outside the figure.
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        TLoadedSession s(dataHome);
        s.Session->MainWindow()->repaint();
        starts.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    out.Start = Median(starts);

    TLoadedSession s(dataHome);
    THestovarForm* main = s.Session->MainWindow();
    TMainBtnPanelClass& panel = MainBtnPanelClass();
    // A repaint follows each switch so the figure holds the drawing of the new page, not only the
    // panel's switch.
    auto show = [&](int page) {
        panel.SwitchPage(main->Entries[size_t(page)]);
        main->repaint();
    };
    std::vector<double> switches, analyses, commits, sorts, filters, searches, backups, closes;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        // Away to incomes and back: each run starts and ends on the expenses page.
        show(PageDohod);
        show(PageRashod);
        switches.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        show(PageAnalis);
        analyses.push_back(double(t.nsecsElapsed()) / 1e6);
        // Back to expenses outside the timer, so the next run and the grid steps below start from
        // that page.
        show(PageRashod);
    }
    TDataGrid& view = MyType().RashodView;
    TDrawGrid* grid = GridOf(view.Grid);
    // The number editor the running window made for the sum column.
    QLineEdit* box = MyTypeUi().NumberEdit;
    // The middle row of the expenses table; with 7 rows it is row 3, and with an empty table it is
    // row 0.
    const int row = int(view.Table->RowCount() / 2);
    for (int i = 0; i < runs; ++i) {
        // Column 3 is also the column whose title is clicked for the sort below.
        grid->SetCol(3);
        grid->SetRow(row);
        GeneralUi().ShowEditBox(grid, box, QString(), false, row, 3);
        // Runs alternate 100 and 101, so each commit writes a value different from the one before.
        box->setText(QString::number(100 + i % 2));
        QElapsedTimer t;
        // The timer starts after the editor is shown, so only the commit and the grid's repaint
        // are counted.
        t.start();
        EditClass().EditExit(box);
        grid->Viewport()->repaint();
        commits.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // The title cell's centre is taken once, before the sorts, and reused for every click.
    const QPoint title = grid->CellRect(3, 0).center();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        RashodGridClass().SortByTitleClick(view, title.x(), title.y());
        grid->Viewport()->repaint();
        sorts.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // A preset chosen (the last 30 days) and the filter dropped again.
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        // The choice and the drop fall in one figure, with a repaint after each.
        main->FilterCheckListBox->SetItemIndex(FilterLast30);
        main->repaint();
        main->FilterCheckListBox->SetItemIndex(FilterNone);
        main->repaint();
        filters.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // A word typed into the search box, then the next hit twice.
    for (int i = 0; i < runs; ++i) {
        // Cleared outside the timer, so each run types the word into an empty box.
        main->SearchEdit->clear();
        QElapsedTimer t;
        t.start();
        main->SearchEdit->setText(QStringLiteral("заметка 17"));
        for (int k = 0; k < 2; ++k)
            main->SearchForwardButton->click();
        main->repaint();
        searches.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // "Резервное копирование" into a file the dialog is scripted to choose.
    QTemporaryDir archives;
    for (int i = 0; i < runs; ++i) {
        TScriptedFileDialog dialog;
        // A new archive name per run (copy0.zip, copy1.zip, …) in a temporary folder, so no backup
        // lands on an earlier one.
        dialog.Choose(archives.filePath(QStringLiteral("copy%1.zip").arg(i)));
        QElapsedTimer t;
        t.start();
        ArhiveType().BackupBase();
        backups.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        main->SaveEverything();
        closes.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    out.PageSwitch = Median(switches);
    out.Analysis = Median(analyses);
    out.Commit = Median(commits);
    out.Sort = Median(sorts);
    out.Filter = Median(filters);
    out.Search = Median(searches);
    out.Backup = Median(backups);
    out.Close = Median(closes);
    return out;
}


TSwitchAgainstFilter PageSwitchAgainstFilterMs(const QString& dataHome, int runs)
{
    TSwitchAgainstFilter out;
    TLoadedSession s(dataHome);
    THestovarForm* main = s.Session->MainWindow();
    TMainBtnPanelClass& panel = MainBtnPanelClass();
    // The row count is read before the preset is chosen.
    out.Rows = int(MyType().RashodView.Table->RowCount());
    // The preset as a user picks it on the expenses page.
    main->FilterCheckListBox->SetItemIndex(FilterLast30);
    std::vector<double> switches, filters;
    // The way to incomes lies outside the timer; only the return to expenses and its repaint are
    // timed, then the preset's filter pass alone, so their ratio shows what the switch adds beyond
    // that pass.
    for (int i = 0; i < runs; ++i) {
        panel.SwitchPage(main->Entries[PageDohod]);
        main->repaint();
        QElapsedTimer t;
        t.start();
        panel.SwitchPage(main->Entries[PageRashod]);
        main->repaint();
        switches.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        FilterForm()->FilterPresetClick();
        filters.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    out.Switch = Median(switches);
    out.Filter = Median(filters);
    return out;
}
