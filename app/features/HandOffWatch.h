#pragma once
// The watch of a started hand-off program (the table printer, the export
// program): one tick of its timer reads the reply "success" and either waits
// on or stops the program we started and tells the user. The print and the
// export watches differ only in what THandOffWatch gives.

#include "HandOffFiles.h"

#include <QString>

#include <functional>

struct THandOffWatch {
    // The hand-off folder where the reply is looked for; empty when there is
    // none (the reply then counts as missing).
    std::function<QString()> Folder;
    // A missing reply keeps the watch waiting (the export program may still
    // be working); otherwise only a reply of true does.
    bool WaitWithoutReply = false;
    // The stopped program is reported in an error box, or in an information box.
    bool ReportAsError = true;
    // The middle line of that box ("Печать не выполнена." ...).
    const char16_t* NotDoneText = nullptr;
};

// One tick: a reply of true (and, with WaitWithoutReply, no reply yet) reaps
// an ended program and waits on; anything else stops our program (by its
// pid), disarms the watch and, when the program was still running, tells the
// user "Истек период ожидания." / NotDoneText / "Процесс остановлен.".
void WatchTick(TWatchedProgram& program, const THandOffWatch& watch);
