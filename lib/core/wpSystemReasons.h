#pragma once
// System reasons (errno values) in Russian, for the boxes that tell the user
// why a file could not be written or read. The library's own messages keep
// the system's English text; this is the one table that turns it into the
// user's language, whether from the code itself or from a message that
// carries the system's text for it.

#include <QString>

// The Russian reason for an errno value; for a value not in the table,
// "системная ошибка (код N)".
QString RussianSystemReason(int code);
// The Russian reason for the first system text (as the C library words it)
// of a value in the table that the message holds; empty when it holds none.
QString RussianSystemReasonIn(const QString& message);
// The errno value of that first system text; 0 when the message holds none.
int SystemErrorCodeIn(const QString& message);
