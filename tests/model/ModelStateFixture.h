#pragma once
// A program state for tests of the table views: the model units started, a
// fixed "today", tables built from lists of fields, views set up as the
// pages set them up (without widgets).

#include "ModelTestUnits.h"

#include "../common/TestUtils.h"

#include "AmountText.h"
#include "ModelMessages.h"
#include "MyTypeUnit.h"
#include "SaveLoadBase.h"

#include "kdMemTable.h"
#include "wpFileUtils.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace modeltest {

inline double& FixedToday()
{
    static double today = 0;
    return today;
}

inline double FixedTodaySource()
{
    return FixedToday();
}

inline double Serial(const QString& date)
{
    double d = 0;
    ParseDateText(date, d);
    return d;
}

// Rows given as fields.
inline void Fill(TMemTable* table, const QList<QStringList>& rows)
{
    table->Clear();
    for (const QStringList& fields : rows) {
        TTableRow* row = table->AddRow();
        row->SetFieldCount(int32_t(fields.size()));
        for (qsizetype i = 0; i < fields.size(); ++i)
            row->SetField(int32_t(i), fields[i]);
    }
}

inline QStringList RowFields(const TMemTable* table, int32_t row)
{
    QStringList fields;
    const int32_t n = ReadFieldCount(table->GetRow(row));
    for (int32_t i = 0; i < n; ++i)
        fields.append(ReadField(table, row, i));
    return fields;
}

// Field col of every row (withLast false: all but the last row).
inline QStringList Column(const TMemTable* table, int col, bool withLast = true)
{
    QStringList out;
    const int32_t n = table->RowCount() - (withLast ? 0 : 1);
    for (int32_t i = 0; i < n; ++i)
        out.append(ReadField(table, i, col));
    return out;
}

inline QList<QStringList> Rows(const TMemTable* table)
{
    QList<QStringList> rows;
    for (int32_t i = 0; i < table->RowCount(); ++i)
        rows.append(RowFields(table, i));
    return rows;
}

// The rows of a table file as a load reads them.
inline QList<QStringList> FileRows(const QString& path)
{
    auto t = MakeRef<TMemTable>();
    t->LoadFromFile(path);
    return Rows(t.get());
}

// The stored bytes of a row's fields, as its table's file holds them.
inline QList<QByteArray> StoredFields(const TTableRow* row)
{
    QList<QByteArray> fields;
    row->ReadFields(fields, ReadFieldCount(row));
    return fields;
}

// The bytes of a table file row whose record is damaged: the readable
// fields, then one more whose length runs past the record's end, so the
// field count reads but the last field does not.
inline QByteArray DamagedRecordBytes(const QStringList& readable)
{
    QByteArray record;
    record.append(char(readable.size() + 1));
    for (const QString& field : readable) {
        const QByteArray bytes = WideToUtf8(field);
        record.append(char(bytes.size()));  // short fields: one length byte
        record.append(bytes);
    }
    record.append(char(50));
    record.append('x');
    return char(record.size()) + record;
}

// The same row appended to a table.
inline void AppendDamagedRow(TMemTable* table, const QStringList& readable)
{
    RefPtr<TMemoryStream> stream = MakeRef<TMemoryStream>();
    stream->WriteBytes(DamagedRecordBytes(readable));
    stream->SetPosition(0);
    table->LoadFromStream(*stream);
}

// A field of bytes that are no UTF-8: it cannot be read.
inline void PutUnreadable(TMemTable* table, int32_t row, int32_t field)
{
    TTableRow* r = table->GetRow(row);
    QList<QByteArray> fields;
    const int32_t n = std::max(ReadFieldCount(r), field + 1);
    for (int32_t i = 0; i < n; ++i)
        fields.append(WideToUtf8(ReadField(r, i)));
    fields[field] = QByteArray("\xff\xfe", 2);
    r->WriteFields(fields, n);
}

class TStateTest : public ::testing::Test {
protected:
    TStateTest()
    {
        FixedToday() = Serial(QStringLiteral("15.03.2024"));
        FPreviousToday = SetTodaySource(&FixedTodaySource);
    }
    ~TStateTest() override { SetTodaySource(FPreviousToday); }

    TMyType& My() { return MyType(); }

    // Purses: name, rate, balance, base flag.
    void SetPurses(const QList<QStringList>& rows)
    {
        SetupTableView(My().PurseView, TagPurse);
        Fill(My().PurseView.Table.get(), rows);
        My().PurseView.RowCount = My().PurseView.Table->RowCount();
    }

    // A view of the Tag with these rows; the row map shows every row.
    TDataGrid& SetView(int tag, const QList<QStringList>& rows)
    {
        TDataGrid& view = *My().ViewByTag(tag);
        SetupTableView(view, tag);
        Fill(view.Table.get(), rows);
        view.RowCount = view.Table->RowCount();
        view.ResetRowMap(view.RowCount + 1);
        view.SetGridRowCount(view.RowCount + 1);
        return view;
    }

    TModelUnits FUnits;
    TRecordedMessages FMessages;
    TTodaySource FPreviousToday = nullptr;
};

// The state above with the loading and saving unit started on a real
// temporary folder: the database "Base1" of the user "Иван" (its folder
// made), the default tables looked for in DATA (not made), the temporary
// and application-data folders inside it, the tables' views set up.
class TBaseFolderTest : public TStateTest {
protected:
    TBaseFolderTest() : FTmp("TMPDIR", FDir.path()), FXdg("XDG_DATA_HOME", FDir.path() + QStringLiteral("/xdg"))
    {
        SaveLoadBase_Initialize();
        My().DataRoot = FDir.path() + QStringLiteral("/root");
        My().BaseName = QStringLiteral("Base1");
        My().BaseFolder = My().DataRoot + QStringLiteral("/BASE/Base1");
        My().UserName = QStringLiteral("Иван");
        CreateFolderPath(My().BaseFolder);
        SetDefaultTablesFolder(Defaults());
        for (auto [view, tag] : {std::pair{&My().RashodView, TagRashod},
                                 {&My().DohodView, TagDohod},
                                 {&My().DolgView, TagDolg},
                                 {&My().PlanView, TagPlan},
                                 {&My().PlanDohodView, TagPlanDohod},
                                 {&My().UserView, TagUser}})
            SetupTableView(*view, tag);
    }
    ~TBaseFolderTest() override { SaveLoadBase_Finalize(); }

    QString Base(const QString& name) const { return JoinPath(MyType().BaseFolder, name); }
    QString Defaults() const { return FDir.path() + QStringLiteral("/DATA"); }

    QTemporaryDir FDir;
    testutil::TEnvGuard FTmp;
    testutil::TEnvGuard FXdg;
};

} // namespace modeltest
