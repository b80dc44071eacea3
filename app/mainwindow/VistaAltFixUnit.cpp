/*
 * Repaints forms after an Alt press, but only when ThemesActiveOnVista holds at construction. A
 * 100 ms timer walks the application's top-level TVclForm windows and keeps one TFormObj per form.
 * Each TFormObj filters its form's key presses and marks a repaint when Alt is pressed. The next
 * idle pass updates the form alone, or the form with every child widget outside the grids when
 * RepaintAll is set.
 */
#include "VistaAltFixUnit.h"

#include "vclForms.h"
#include "vclGrids.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace {

// How often the idle pass runs while the fix is active.
constexpr int IdleIntervalMs = 100;

void CollectTargets(QWidget* control, std::vector<QWidget*>& out)
{
    if (qobject_cast<TDrawGrid*>(control))
        return;  // grids paint themselves; their children are left alone too
    out.push_back(control);
    for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        CollectTargets(child, out);
}

}  // namespace

TFormObj::TFormObj(QWidget* form)
    : Form(form)
{
    form->installEventFilter(this);
}

TFormObj::~TFormObj()
{
    if (Form)
        Form->removeEventFilter(this);
}

void TFormObj::WindowProc(UINT message)
{
    if (message == WM_UPDATEUISTATE)
        NeedRepaint = true;
}

bool TFormObj::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Form && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Alt)
        WindowProc(WM_UPDATEUISTATE);
    return false;  // the form's own handling goes on
}

TVistaAltFix::TVistaAltFix(QObject* owner, bool designTime)
    : QObject(owner)
{
    // At design time or without themes the timer never starts, and ApplicationIdle returns at
    // once.
    if (designTime || !ThemesActiveOnVista())
        return;
    FActive = true;
    FIdle.setInterval(IdleIntervalMs);
    connect(&FIdle, &QTimer::timeout, this, &TVistaAltFix::ApplicationIdle);
    FIdle.start();
}

TVistaAltFix::~TVistaAltFix() = default;

std::vector<QWidget*> TVistaAltFix::RepaintTargets(QWidget* form, bool all)
{
    std::vector<QWidget*> out;
    if (!form)
        return out;
    if (!all) {
        out.push_back(form);
        return out;
    }
    CollectTargets(form, out);
    return out;
}

void TVistaAltFix::ApplicationIdle()
{
    if (!FActive)
        return;
    // Every entry starts the pass unused, and only forms still found among the top-level widgets
    // are marked again. A form that is deleted or no longer top-level is therefore erased below.
    for (auto& entry : FList)
        entry->Used = false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* form = qobject_cast<TVclForm*>(widget);
        if (!form)
            continue;
        auto it = std::find_if(FList.begin(), FList.end(), [form](const auto& e) { return e->Form == form; });
        if (it != FList.end()) {
            (*it)->Used = true;
        } else {
            FList.push_back(std::make_unique<TFormObj>(form));
            // RepaintAll is copied when the entry is made, so a later change reaches only forms
            // first seen after it.
            FList.back()->RepaintAll = RepaintAll;
        }
    }
    // Walking backwards keeps the indexes of the entries not yet visited valid across each erase.
    for (size_t i = FList.size(); i-- > 0;) {
        TFormObj& entry = *FList[i];
        if (!entry.Used || !entry.Form) {
            FList.erase(FList.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (entry.NeedRepaint) {
            // The flag is cleared before the update, so one Alt press gives one repaint.
            entry.NeedRepaint = false;
            for (QWidget* w : RepaintTargets(entry.Form, entry.RepaintAll))
                w->update();
        }
    }
}
