#pragma once
// Mouse buttons and typed characters as the controls' handlers see them.
// Virtual-key codes and the shift state live in winKeys.h, once.

#include "winKeys.h"

#include <QKeyEvent>
#include <QString>
#include <Qt>

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// The button a press or release is about; false for buttons the forms never
// see (back, forward, ...).
inline bool MouseButtonOf(Qt::MouseButton button, TMouseButton& result)
{
    switch (button) {
    case Qt::LeftButton: result = mbLeft; return true;
    case Qt::RightButton: result = mbRight; return true;
    case Qt::MiddleButton: result = mbMiddle; return true;
    default: return false;
    }
}

// The characters a key-press handler receives for the event: what the key
// types, with Delete's DEL (0x7F) left out because that key types nothing,
// nothing for Alt+key (a menu key, never typed text) and the control
// character for Ctrl+letter.
inline QString KeyPressTextOf(const QKeyEvent* e)
{
    if (e->key() == Qt::Key_Delete)
        return QString();
    if ((e->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) == Qt::AltModifier)
        return QString();
    QString text = e->text();
    // Ctrl+letter types the control character (Ctrl+L is #12) on every platform.
    if ((e->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) == Qt::ControlModifier &&
        e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        return QString(QChar(e->key() - Qt::Key_A + 1));
    if (text.isEmpty()) {
        // Some platforms give no text for these; the handlers expect #8, #9, #13, #27.
        switch (e->key()) {
        case Qt::Key_Backspace: return QString(QChar(8));
        case Qt::Key_Tab: return QString(QChar(9));
        case Qt::Key_Return:
        case Qt::Key_Enter: return QString(QChar(13));
        case Qt::Key_Escape: return QString(QChar(27));
        default: break;
        }
    }
    return text;
}
