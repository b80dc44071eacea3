#pragma once
// What the running program's benchmark shares between its two units: a
// logged-in session on a base, medians, and the steps a person takes (kept in
// a unit of their own: the grids' header and the application's header name
// their event types alike).

#include "CorvelloSession.h"
#include "Dantrel.h"
#include "UserLogInStep.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A session on the base under dataHome: "Иван" logged in through the log-in
// form (no password), the base loaded.
struct TLoadedSession {
    explicit TLoadedSession(const QString& dataHome)
    {
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
        Session = std::make_unique<TCorvelloSession>(LogIn);
        Session->Begin();
        LogIn.LogInAs(QStringLiteral("Иван"), QString());
        while (!Session->MainWindow()->Loaded())
            QCoreApplication::processEvents();
    }
    TUserLogInStep LogIn;
    std::unique_ptr<TCorvelloSession> Session;
};

// The steps a person takes, each a median over runs (ms).
struct TUserSteps {
    double Start = 0;
    double PageSwitch = 0;
    double Analysis = 0;
    double Commit = 0;
    double Sort = 0;
    double Filter = 0;
    double Search = 0;
    double Backup = 0;
    double Close = 0;
};

TUserSteps UserStepsMs(const QString& dataHome, int runs);

// A switch to the expenses page (from the incomes page, repainted) and the
// filter pass that switch runs again, alone, with the preset "Последние 30
// дней" chosen on the expenses (ms).
struct TSwitchAgainstFilter {
    double Switch = 0;
    double Filter = 0;
    int Rows = 0;
};
TSwitchAgainstFilter PageSwitchAgainstFilterMs(const QString& dataHome, int runs);
