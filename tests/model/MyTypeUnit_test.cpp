#include "MyTypeUnit.h"

#include "ModelStateFixture.h"

#include "../common/TestUtils.h"

#include <QDate>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

class MyTypeTest : public TStateTest {};

} // namespace

// The catalog is the format definition of the table files and their grids.
// What every entry must keep; a wrong number or letter in one breaks a rule.
TEST_F(MyTypeTest, CatalogRules)
{
    QSet<QString> files;
    for (const TTableCatalogEntry& e : TableCatalog()) {
        SCOPED_TRACE(e.Tag);
        const QString file = QString::fromUtf16(e.FileName);
        EXPECT_FALSE(files.contains(file)) << file.toStdString();
        files.insert(file);
        EXPECT_EQ(CatalogByFile(file), &e);
        EXPECT_EQ(CatalogByTag(e.Tag), &e);
        if (!e.Layout) {
            // The kind tables and the bases table: files without a table grid.
            EXPECT_EQ(e.ColCount(), 0);
            EXPECT_TRUE(e.Weights.empty());
            continue;
        }
        const QString layout = LayoutByTag(e.Tag);
        EXPECT_EQ(e.ColCount(), layout.size());
        EXPECT_EQ(qsizetype(e.Weights.size()), layout.size());
        for (int w : e.Weights)
            EXPECT_GT(w, 0);
        for (const QString& caption : ColumnCaptions(e.Tag))
            EXPECT_FALSE(caption.trimmed().isEmpty());
        EXPECT_GE(e.FieldCount, e.ColCount());
        EXPECT_GE(e.LastKeyCol, 0);
        EXPECT_LT(e.LastKeyCol, e.ColCount());
        // The date column is a date, the sum a number followed by its purse.
        if (e.DateCol >= 0) {
            EXPECT_EQ(layout[e.DateCol], u'D');
        }
        if (e.SumCol >= 0) {
            EXPECT_EQ(layout[e.SumCol], u'I');
            EXPECT_EQ(e.PurseCol, e.SumCol + 1);
        }
        if (e.PurseCol >= 0) {
            EXPECT_EQ(layout[e.PurseCol], e.Tag == TagPurse ? u'S' : u'C');  // the purse table: its name
        }
        // The money tables are the tables with a sum and a date whose rows are
        // stamped with the user who wrote them.
        const bool money = e.SumCol >= 0 && e.DateCol >= 0 && layout.back() == u'P';
        EXPECT_EQ(IsOperationTag(e.Tag), money);
        // Only the tables every base shares lie in BASE itself.
        EXPECT_EQ(e.Shared, e.Tag == TagUser || e.Tag == TagBaseUser);
        // The traits agree with the columns they speak of.
        EXPECT_EQ(e.UserCol, int(layout.indexOf(u'P')));
        EXPECT_EQ(e.KindTag != 0, layout.contains(u'V'));
        if (e.KindCol >= 0) {
            EXPECT_TRUE(layout[e.KindCol] == u'V' || (e.Debts && layout[e.KindCol] == u'K'));
        }
        if (e.NameCol >= 0) {
            EXPECT_TRUE(layout[e.NameCol] == u'V' || layout[e.NameCol] == u'S');
        }
        if (e.NewRowDated) {
            EXPECT_EQ(e.DateCol, 0);  // the date the input row gets is its first field
        }
        if (e.EditMovesPurse) {
            EXPECT_NE(e.PurseEffect, 0);
        }
        if (e.Operation) {
            EXPECT_TRUE(e.RowMapped && e.Sortable);
        }
        // Every table whose rows book on purses is named in the purse questions.
        EXPECT_EQ(e.PurseEffect != 0 || e.Operation, e.NameInMessages != nullptr);
        EXPECT_EQ(e.Debts, e.Tag == TagDolg);
    }
    // Hidden fields lie past the shown columns, within the fields a new row gets.
    const std::pair<int, int> hidden[] = {
        {TagDolg, DolgRepaymentField}, {TagUser, UserDigestField}, {TagPurse, PurseBaseFlagField}};
    for (const auto& [tag, field] : hidden) {
        EXPECT_GE(field, CatalogByTag(tag)->ColCount()) << tag;
        EXPECT_EQ(field, CatalogByTag(tag)->FieldCount - 1) << tag;
    }
    EXPECT_EQ(CatalogByTag(TagPurse)->FieldCount, PurseFieldCount);
    EXPECT_EQ(CatalogByTag(TagVozvrat)->FieldCount, VozvratFieldCount);
    // The default kind tables installed beside the program are catalog files,
    // and every kind grid reads its kind table's entry.
    for (const QString& file : QDir(QStringLiteral(CORVELLO_SOURCE_DIR "/DATA")).entryList(QDir::Files))
        EXPECT_NE(CatalogByFile(file), nullptr) << file.toStdString();
    for (int tag : {TagVidPlan, TagBaseVidRashod})
        EXPECT_EQ(CatalogByTag(tag), CatalogByTag(TagVidRashod));
    for (int tag : {TagVidPlanDohod, TagBaseVidDohod})
        EXPECT_EQ(CatalogByTag(tag), CatalogByTag(TagVidDohod));
    EXPECT_EQ(CatalogByTag(77), nullptr);
}

TEST_F(MyTypeTest, PageCaptions)
{
    EXPECT_EQ(PageButtonCaptions(),
              QStringList({"Расходы F2", "Доходы F3", "Долги F4", "Планы F5", "Анализ F6", "Базы F7"}));
    EXPECT_EQ(PageTitles(), QStringList({"Таблица расходов", "Таблица доходов", "Таблица долгов",
                                         "Таблица планов", "Анализ", "Базы"}));
    EXPECT_EQ(KindTableTitles(), QStringList({"Названия расходов", "Названия доходов"}));
}

TEST_F(MyTypeTest, FreshStateIsEmpty)
{
    TMyType& my = My();
    EXPECT_EQ(my.CurrentView(), nullptr);
    EXPECT_EQ(my.CurrentVidView(), nullptr);
    EXPECT_FALSE(my.RashodView.Grid);
    EXPECT_EQ(my.RashodView.Table, nullptr);
    EXPECT_EQ(my.PurseTable(), nullptr);
    EXPECT_EQ(my.BasePurseName, "рубль");
    EXPECT_TRUE(my.UserName.isEmpty());
    EXPECT_EQ(my.LentTotal, 0);
    EXPECT_TRUE(my.Repayments.empty());
}

TEST_F(MyTypeTest, SetupOfTheExpensesView)
{
    TDataGrid& view = My().RashodView;
    view.FilterActive = true;
    view.FilterMode = 4;
    SetupTableView(view, TagRashod);
    EXPECT_EQ(view.Tag, TagRashod);
    EXPECT_EQ(view.SumCol, 3);
    EXPECT_EQ(view.DateCol, 0);
    EXPECT_EQ(view.LastKeyCol, 2);
    EXPECT_EQ(view.LastCol, 6);
    EXPECT_EQ(view.PurseCol(), 4);
    EXPECT_EQ(view.SortColumn, view.DateCol);
    EXPECT_EQ(view.SortDirection, 1);
    EXPECT_EQ(view.FilterMode, 0);
    EXPECT_FALSE(view.FilterActive);
    EXPECT_EQ(view.SetupDate, FixedToday());
    EXPECT_EQ(view.Layout, "DVVICSP");
    EXPECT_EQ(view.Captions.size(), 7);
    EXPECT_EQ(view.ColWidths.size(), 7u);
    EXPECT_EQ(view.WidthWeights, (std::vector<int>{1, 2, 2, 1, 1, 2, 2}));
    EXPECT_EQ(view.FileName, "rashod");
    ASSERT_NE(view.Table, nullptr);
    EXPECT_NE(view.PurseTotals, nullptr);
    EXPECT_NE(view.TotalsRows, nullptr);
    EXPECT_EQ(view.GridRowCount(), 2);
}

TEST_F(MyTypeTest, RepaymentViewHasNoLastColumnAndNoFileOfItsOwn)
{
    TDataGrid view;
    SetupTableView(view, TagVozvrat);
    EXPECT_EQ(view.LastCol, -1);
    EXPECT_TRUE(view.FileName.isEmpty());
    EXPECT_EQ(view.SumCol, 1);
    EXPECT_EQ(view.LastKeyCol, 2);
}

// The current view is the page's own record: what is done through it is
// done to the page, and a switch changes nothing but the pointer.
TEST_F(MyTypeTest, CurrentViewIsThePagesRecord)
{
    TMyType& my = My();
    SetView(TagRashod, {{"01.03.2024", "Еда", "Хлеб", "10", "Кошелек", "", ""}});
    SetView(TagDohod, {});
    EXPECT_EQ(my.SwitchCurrentView(&my.RashodView), nullptr);
    my.CurrentView()->Total = 42;
    my.CurrentView()->SortColumn = 3;
    WriteField(my.CurrentView()->RowOf(1), 3, QStringLiteral("11"));
    EXPECT_EQ(my.RashodView.Total, 42);
    EXPECT_EQ(my.RashodView.SortColumn, 3);
    EXPECT_EQ(ReadField(my.RashodView.Table.get(), 0, 3), "11");

    // Leaving the page keeps the record as it was left; entering another
    // page shows that page's record.
    EXPECT_EQ(my.SwitchCurrentView(&my.DohodView), &my.RashodView);
    EXPECT_EQ(my.CurrentView(), &my.DohodView);
    EXPECT_EQ(my.RashodView.Total, 42);
    EXPECT_EQ(my.ViewByTag(TagRashod), &my.RashodView);
    EXPECT_EQ(my.ViewByTag(TagAnalis), &my.AnalisView);
    EXPECT_EQ(my.ViewByTag(TagVozvrat), nullptr);  // no repayment table shown
    EXPECT_EQ(my.ViewByTag(TagVidRashod), nullptr);
}

TEST_F(MyTypeTest, PurseTableIsThePurseViewsRows)
{
    SetPurses({{"рубль", "1", "100", "1"}});
    EXPECT_EQ(My().PurseTable(), My().PurseView.Table.get());
    EXPECT_EQ(ReadField(My().PurseTable(), 0, 0), "рубль");
}

TEST_F(MyTypeTest, RowMapLooksUpTableRows)
{
    TDataGrid& view = SetView(TagDohod, {{"a"}, {"b"}, {"c"}});
    view.RowMap = {0, 3, 1, 7, 0};
    view.SetGridRowCount(5);
    EXPECT_EQ(view.TableRowOf(1), 2);
    EXPECT_EQ(view.TableRowOf(2), 0);
    EXPECT_EQ(view.TableRowOf(3), -1);  // past the table
    EXPECT_EQ(view.TableRowOf(4), -1);  // no row
    EXPECT_EQ(view.TableRowOf(0), -1);  // the title row
    EXPECT_EQ(view.TableRowOf(9), -1);
    EXPECT_EQ(ReadField(view.RowOf(1), 0), "c");
    EXPECT_EQ(view.RowOf(4), nullptr);
}

// A field that cannot be read counts as blank; writing gives a short row the
// fields it lacks and rebuilds a row whose bytes are damaged.
TEST_F(MyTypeTest, FieldsThatCannotBeReadAreBlank)
{
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    Fill(table.get(), {{"a", "b"}, {"x"}});
    PutUnreadable(table.get(), 0, 1);
    EXPECT_EQ(ReadField(table.get(), 0, 0), "a");
    EXPECT_EQ(ReadField(table.get(), 0, 1), "");
    EXPECT_EQ(ReadField(table.get(), 0, 5), "");
    EXPECT_EQ(ReadField(table.get(), 7, 0), "");
    EXPECT_EQ(ReadField(nullptr, 0, 0), "");

    EXPECT_TRUE(WriteField(table->GetRow(1), 3, QStringLiteral("d")));
    EXPECT_EQ(RowFields(table.get(), 1), QStringList({"x", "", "", "d"}));
    EXPECT_TRUE(WriteField(table->GetRow(0), 1, QStringLiteral("ok")));
    EXPECT_EQ(RowFields(table.get(), 0), QStringList({"a", "ok"}));
    EXPECT_FALSE(WriteField(nullptr, 0, QStringLiteral("x")));
    EXPECT_TRUE(EnsureFieldCount(table->GetRow(1), 2));
    EXPECT_EQ(ReadFieldCount(table->GetRow(1)), 4);  // more are kept
}

// A character outside the BMP is stored as the table format stores text
// (each UTF-16 unit on its own: ED A0 BD ED B8 80 for U+1F600), whichever
// routine writes the row: a field written into a damaged record, the fields
// such a record keeps, the names of a kind row that loses an entry.
TEST_F(MyTypeTest, RowFieldsAreStoredByTheTableFormatOnEveryPath)
{
    const QString grin = testutil::FromUcs4({U'😀'});
    const QByteArray grinBytes = QByteArray::fromHex("eda0bdedb880");
    ASSERT_EQ(WideToUtf8(grin), grinBytes);

    // Two fields: the first readable, the second's length runs past the record.
    RefPtr<TMemoryStream> stream = MakeRef<TMemoryStream>();
    stream->WriteBytes(QByteArray::fromHex("0a" "02" "06eda0bdedb880" "3278"));
    stream->SetPosition(0);
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    table->LoadFromStream(*stream);
    ASSERT_EQ(ReadField(table.get(), 0, 0), grin);
    ASSERT_TRUE(WriteField(table->GetRow(0), 1, QStringLiteral("b") + grin));
    EXPECT_EQ(StoredFields(table->GetRow(0)), (QList<QByteArray>{grinBytes, "b" + grinBytes}));

    TDataVidGrid& kinds = My().VidRashodView;
    kinds.Table = MakeRef<TMemTable>();
    Fill(kinds.Table.get(), {{QStringLiteral("Еда") + grin, QStringLiteral("хлеб"), grin + QStringLiteral("сыр")}, {}});
    GeneralClass().DeleteKindCell(kinds, 0, 1);
    EXPECT_EQ(StoredFields(kinds.Table->GetRow(0)),
              (QList<QByteArray>{WideToUtf8(QStringLiteral("Еда")) + grinBytes, grinBytes + WideToUtf8(QStringLiteral("сыр"))}));
}

// A copied row keeps the stored bytes of each field, also of one that cannot
// be read; a record damaged beyond its fields gives what can be read of it.
TEST_F(MyTypeTest, CopiesOfDamagedRowsKeepWhatCanBeRead)
{
    RefPtr<TMemTable> from = MakeRef<TMemTable>();
    Fill(from.get(), {{"a", "b", "c"}});
    PutUnreadable(from.get(), 0, 1);
    AppendDamagedRow(from.get(), {"x", "y"});
    ASSERT_THROW(from->GetRow(1)->GetField(2), EDamagedRecord);

    RefPtr<TMemTable> to = MakeRef<TMemTable>();
    for (int32_t i = 0; i < from->RowCount(); ++i)
        ASSERT_NE(AppendCopyOf(to.get(), from->GetRow(i)), nullptr);
    EXPECT_EQ(StoredFields(to->GetRow(0)), StoredFields(from->GetRow(0)));
    EXPECT_EQ(RowFields(to.get(), 1), QStringList({"x", "y", ""}));
    QTemporaryDir dir;
    EXPECT_TRUE(to->SaveToFile(dir.filePath("copy")));
}

TEST_F(MyTypeTest, RepaymentIndexIsADecimalNumberOnly)
{
    struct TCase {
        const char* Text;
        bool Ok;
        int32_t Index;
    };
    const TCase cases[] = {
        {"0", true, 0},      {"12", true, 12},   {" 7 ", true, 7},   {"", false, -1},
        {"  ", false, -1},   {"-1", false, -1},  {"+3", false, -1},  {"0x10", false, -1},
        {"1e3", false, -1},  {"3.0", false, -1}, {"../x", false, -1}, {"99999999999", false, -1},
        {"٣", false, -1},  // an Arabic-Indic digit is no decimal digit here
    };
    for (const TCase& c : cases) {
        int32_t index = 5;
        EXPECT_EQ(ParseRepaymentIndex(QString::fromUtf8(c.Text), index), c.Ok) << c.Text;
        EXPECT_EQ(index, c.Index) << c.Text;
    }
}

TEST_F(MyTypeTest, TodayComesFromTheClockUnlessFixed)
{
    const double fixed = TodayDate();
    EXPECT_EQ(fixed, Serial("15.03.2024"));
    TTodaySource mine = SetTodaySource(nullptr);
    EXPECT_EQ(mine, &FixedTodaySource);
    EXPECT_EQ(DateText(TodayDate()), QDate::currentDate().toString("dd.MM.yyyy"));
    SetTodaySource(mine);
}

TEST_F(MyTypeTest, UnitStartsAreCounted)
{
    TMyType* first = &MyType();
    MyTypeUnit_Initialize();
    EXPECT_EQ(&MyType(), first);
    MyTypeUnit_Finalize();
    EXPECT_TRUE(MyTypeStarted());
}
