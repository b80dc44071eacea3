#pragma once
// What the files of SaveLoadBase share: loads that keep damaged and
// unreadable files, and saves that never write over a held file.

#include "kdMemTable.h"

#include <QString>

class ISaveLoadHooks;

namespace SaveLoadDetail {

// Loads path into table: a damaged file is kept aside (*kept names it), an
// unreadable one held. A missing path gives an empty table.
TTableLoadResult LoadInto(TMemTable* table, const QString& path, QString* kept = nullptr);
// Writes table to path (atomic), the rows keep refuses left out; a failure
// is reported. Held files and an empty path are never written.
bool SaveTo(TMemTable* table, const QString& path, const TMemTable::TRowFilter& keep = {});
bool IsHeld(const QString& path);
// Holds a file this session could not read, with why (errno; 0 counts as
// an input/output error): it is never written, and a copy names it.
void Hold(const QString& path, int code);
ISaveLoadHooks* Hooks();

} // namespace SaveLoadDetail
