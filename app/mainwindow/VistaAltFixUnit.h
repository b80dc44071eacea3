#pragma once
// TVistaAltFix: repaints forms whose controls vanished after Alt changed the
// keyboard cues, a fault of themed Windows Vista and later. It is active only
// where ThemesActiveOnVista() says so, which is never on Linux: there the
// component does nothing. The logic runs through the window-message stand-in
// (a form's message chain is an event filter here) so it can be tested with
// the themes probe switched on.

#include "winWndAPI.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QWidget;

// One form watched for keyboard-cue changes.
class TFormObj : public QObject {
public:
    explicit TFormObj(QWidget* form);
    ~TFormObj() override;

    // The form's message chain: the message goes on as before, and a
    // keyboard-cue change (WM_UPDATEUISTATE) asks for a repaint.
    void WindowProc(UINT message);

    QPointer<QWidget> Form;
    bool Used = true;
    bool NeedRepaint = false;
    bool RepaintAll = true;

protected:
    // Alt pressed on the form is where Windows sends WM_UPDATEUISTATE.
    bool eventFilter(QObject* watched, QEvent* e) override;
};

class TVistaAltFix : public QObject {
public:
    // owner: the main window. designTime: never active.
    explicit TVistaAltFix(QObject* owner, bool designTime = false);
    ~TVistaAltFix() override;

    bool RepaintAll = true;
    // Whether the list and the idle handler exist (themed Vista and later only).
    bool Active() const { return FActive; }
    const std::vector<std::unique_ptr<TFormObj>>& Entries() const { return FList; }

    // One idle pass: entries follow the screen's forms; the forms that need it
    // are repainted.
    void ApplicationIdle();

    // The widgets a repaint of the form covers: the form and its widgets,
    // recursively, or only the form without RepaintAll. Draw grids and their
    // children are left out.
    static std::vector<QWidget*> RepaintTargets(QWidget* form, bool all);

private:
    bool FActive = false;
    std::vector<std::unique_ptr<TFormObj>> FList;
    QTimer FIdle;
};
