/*
 * Lists the tables whose rows name purses and finds what a purse rename could not reach.
 * PurseNamingFiles is the catalog of the six own-file tables, and PurseNamingTables pairs it with
 * the views in memory plus the repayment records. LoadedRepaymentIndexes and
 * RepaymentFilesNotLoaded split the repayment files into those the debt rows load and those on
 * disk that none loads. PurseTablesOutOfReach combines them: held files and files on disk that do
 * not read whole are each reported with a reason.
 */
#include "PurseTables.h"

#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "SaveLoadBase.h"

#include "kdMemTable.h"
#include "kdTextLiteral.h"
#include "winFileAPI.h"
#include "wpFileUtils.h"
#include "wpSystemReasons.h"

#include <QSet>

#include <cerrno>

namespace {

QString RepaymentFile(int32_t index)
{
    // The path is relative to the base folder, so it matches the names PurseTablesOutOfReach
    // reports, e.g. index 3 gives "Debt/debt3".
    return QStringLiteral("Debt/debt") + QString::number(index);
}

}  // namespace

std::vector<TPurseTableFile> PurseNamingFiles()
{
    std::vector<TPurseTableFile> files;
    for (int tag : {TagRashod, TagDohod, TagDolg, TagPlan, TagPlanDohod, TagTransfer}) {
        const TTableCatalogEntry& entry = TableTraits(tag);
        QList<int> cols{entry.PurseCol};
        if (tag == TagTransfer)
            cols << TransferToCol;  // a transfer names its source and its target
        files.push_back({tag, T(entry.FileName), cols});
    }
    return files;
}

std::vector<TPurseTable> PurseNamingTables()
{
    TMyType& my = MyType();
    std::vector<TPurseTable> tables;
    for (const TPurseTableFile& file : PurseNamingFiles())
        if (TDataGrid* view = my.ViewByTag(file.Tag); view && view->Table)
            tables.push_back({file.Tag, view, file.PurseCols, -1});
    const int purseCol = TableTraits(TagVozvrat).PurseCol;
    for (int32_t i = 0; i < int32_t(my.Repayments.size()); ++i)
        if (TDataGrid* record = my.Repayments[size_t(i)].get(); record && record->Table)
            tables.push_back({TagVozvrat, record, {purseCol}, i});
    return tables;
}

QList<int32_t> LoadedRepaymentIndexes()
{
    const TMyType& my = MyType();
    QList<int32_t> indexes;
    // Indexes outside Repayments and repeats are dropped, keeping first-seen order: rows giving 2,
    // 0, 2, 9 with three repayment tables yield [2, 0].
    for (int32_t index : RepaymentTablesOfRows(my.DolgView.Table.get()))
        if (index >= 0 && index < int32_t(my.Repayments.size()) && !indexes.contains(index))
            indexes.append(index);
    return indexes;
}

bool RepaymentFilesNotLoaded(QString& folder, QStringList& names, int* error)
{
    names.clear();
    folder.clear();
    if (error)
        *error = 0;
    const TMyType& my = MyType();
    // Without a base folder there is nothing on disk to miss, so the answer is true with empty
    // names.
    if (my.BaseFolder.isEmpty())
        return true;
    folder = JoinPath(my.BaseFolder, QStringLiteral("Debt"));
    const QList<int32_t> loaded = LoadedRepaymentIndexes();
    const QSet<int32_t> inMemory(loaded.begin(), loaded.end());
    TFindData data;
    errno = 0;
    const TFindHandle search = FileAPI().FindFirstFile(JoinPath(folder, QStringLiteral("debt*")), data);
    if (!search) {
        const int code = errno;
        // A missing Debt folder or no matching file means no unloaded repayment files, not a
        // failure.
        if (code == FIND_NO_MATCH || code == FIND_PATH_MISSING)
            return true;
        if (error)
            *error = code != 0 ? code : EIO;
        return false;
    }
    do {
        int32_t index;
        // The text after "debt". The round trip through QString::number rejects names such as
        // "debt01" or "debt+1", which would otherwise stand for an index they do not spell.
        const QString digits = data.FileName.mid(4);
        if ((data.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && data.FileName.startsWith(u"debt") &&
            ParseRepaymentIndex(digits, index) && QString::number(index) == digits && !inMemory.contains(index))
            names.append(data.FileName);
        // Cleared before each FindNextFile, so the errno read after the loop belongs to the last
        // call alone.
        errno = 0;
    } while (FileAPI().FindNextFile(search, data));
    // A listing that ran out of entries ends with errno 0; one that broke off
    // has left names unseen.
    const int code = errno;
    // errno is read before FindClose so that the close cannot overwrite the listing's code.
    FileAPI().FindClose(search);
    if (code != 0) {
        if (error)
            *error = code;
        return false;
    }
    return true;
}

void PurseTablesOutOfReach(QStringList& paths, QStringList& reasons)
{
    paths.clear();
    reasons.clear();
    const TMyType& my = MyType();
    if (my.BaseFolder.isEmpty())
        return;
    auto held = [&](const QString& name) {
        const QString path = JoinPath(my.BaseFolder, name);
        // Each name is reported once, even when it is reached by more than one road.
        if (IsHeldFile(path) && !paths.contains(name)) {
            paths << name;
            reasons << HeldFileReason(path);
        }
    };
    // The purse list itself: a rename written into the rows but not into a
    // list that could not be read would leave every row in an unknown purse.
    held(T(TableTraits(TagPurse).FileName));
    for (const TPurseTableFile& file : PurseNamingFiles())
        held(file.Name);
    for (int32_t index : LoadedRepaymentIndexes())
        held(RepaymentFile(index));

    QString folder;
    QStringList names;
    int error = 0;
    // Names found before the listing broke off are still checked below, alongside the "Debt"
    // entry.
    if (!RepaymentFilesNotLoaded(folder, names, &error)) {
        paths << QStringLiteral("Debt");
        reasons << RussianSystemReason(error);
    }
    for (const QString& name : names) {
        const QString path = JoinPath(folder, name);
        const QString relative = QStringLiteral("Debt/") + name;
        if (IsHeldFile(path)) {
            held(relative);
            continue;
        }
        auto rows = MakeRef<TMemTable>();
        TTableLoadResult result = TTableLoadResult::Loaded;
        // The file is read in full into a throwaway table only to learn whether it reads whole.
        // Its rows are not kept.
        rows->LoadFromFile(path, &result);
        if (result == TTableLoadResult::Unreadable) {
            paths << relative;
            // Falls back to EIO when the load gave no system code, so every entry carries a
            // reason.
            reasons << RussianSystemReason(rows->LastLoadErrorCode() != 0 ? rows->LastLoadErrorCode() : EIO);
        } else if (result == TTableLoadResult::Damaged) {
            paths << relative;
            reasons << T(ModelTexts::TableFileDamaged);
        }
    }
}
