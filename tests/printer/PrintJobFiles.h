#pragma once
// Corvello's side of the print hand-off, as the printer's tests need it: a
// private temporary folder with "Corvello/Printing" in it, the print job
// written the way Corvello writes it (its own ini file: the tree cleared,
// the keys in their order, lists of items each followed by ";"), table files
// in the row-store format, and the reply read back with Corvello's reader.
//
// The key names are spelled here on purpose, not taken from the printer's
// headers, so that a misspelt key on either side shows.

#include "PrintingUnit.h"
#include "../common/TestUtils.h"
#include "VesdrinUnit.h"
#include "kdIniFile.h"
#include "kdMemTable.h"
#include "wpSystemFolders.h"
#include "kdTextLiteral.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace printtest {

struct TJob {
    QString TablePath;
    QString Caption;
    QStringList ColumnCaptions;
    int GridWidth = 400;
    int DateColumn = 0;
    int ColumnCount = 0;
    QString FirstDate;
    QString LastDate;
    QList<int> RowNumbers;
    QList<int> ColumnWidths;
    // Keys left out of the file.
    std::set<QString> Omit;
};

template <class List>
QString JoinItems(const List& items)
{
    QString text;
    for (const auto& item : items) {
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, QString>)
            text += item;
        else
            text += QString::number(item);
        text += u';';
    }
    return text;
}

// Writes the job as Corvello does (WritePrintHandOff): file made when
// missing, loaded, cleared, the keys in order, saved.
inline bool WritePrintJob(const QString& path, const TJob& job)
{
    RefPtr<TIniFile> ini = TIniFile::Create();
    ini->LoadFromFile(path);
    ini->Clear();
    const QString s = QStringLiteral("Printing");
    auto put = [&](const char* key, const QString& value) {
        if (!job.Omit.count(QString::fromLatin1(key)))
            ini->WriteString(s, QString::fromLatin1(key), value);
    };
    put("Name_PrintingPath", job.TablePath);
    put("Caption", job.Caption);
    put("NameCols", JoinItems(job.ColumnCaptions));
    put("GridWidth", QString::number(job.GridWidth));
    put("GridDataCol", QString::number(job.DateColumn));
    put("ColCount", QString::number(job.ColumnCount));
    put("DataS", job.FirstDate);
    put("DataDo", job.LastDate);
    put("NumberPresentRow", JoinItems(job.RowNumbers));
    put("ColWidths", JoinItems(job.ColumnWidths));
    return ini->SaveToFile(path);
}

// A table file with these rows.
inline bool WriteTable(const QString& path, const QList<QStringList>& rows)
{
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    for (const QStringList& fields : rows) {
        TTableRow* row = table->AddRow();
        row->SetFieldCount(int32_t(fields.size()));
        for (int i = 0; i < fields.size(); ++i)
            row->SetField(i, fields[i]);
    }
    return table->SaveToFile(path);
}

// The reply as Corvello reads it: nothing when the file is missing.
inline std::optional<bool> ReadReply(const QString& path)
{
    if (!testutil::Exists(path))
        return std::nullopt;
    RefPtr<TIniFile> ini = TIniFile::Create();
    ini->LoadFromFile(path);
    return ini->ReadBool(QStringLiteral("Success"), QStringLiteral("Success"), false);
}

// A private temporary root (TMPDIR for the test's scope) with Corvello's
// print folder in it.
class TPrintFolder {
public:
    explicit TPrintFolder(bool makePrintFolder = true)
        : FEnv("TMPDIR", FRoot.path())
    {
        if (makePrintFolder)
            FFolder = GetUserFolder(QStringLiteral("Corvello/Printing"), false);
    }
    const QString& Root() const { return FRootPath; }
    const QString& Folder() const { return FFolder; }
    QString JobPath() const { return FFolder + QStringLiteral("/path_printing"); }
    QString ReplyPath() const { return FFolder + QStringLiteral("/success"); }
    QString File(const QString& name) const { return FRoot.path() + u'/' + name; }

private:
    QTemporaryDir FRoot;
    QString FRootPath = FRoot.path();
    testutil::TEnvGuard FEnv;
    QString FFolder;
};

} // namespace printtest
