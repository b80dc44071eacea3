/*
 * Implements the log-in and user-bases rules as free functions over tables, folder paths and name
 * lists. ChooseDataRoot and CheckVersionMarker read a settings file and a marker table at start
 * and report what to do, and DeleteOldBases clears the detected BASE folder and rewrites the
 * marker. The user routines read field 0 (name), 1 (base), 2 (type) and UserDigestField of each
 * users row. The base-window routines share FollowEvents: PlanBaseChanges builds a plan,
 * FindMoveConflict is checked before ApplyBaseFolders carries it out on disk, and
 * RenameBasesOfUsers carries it into the users table.
 */
#include "UserLogic.h"

#include "UserTexts.h"

#include "FilterUnit.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "PathBaseUnit.h"

#include "kdIniFile.h"
#include "kdTextLiteral.h"
#include "wpFileUtils.h"

#include <QDateTime>

#include <algorithm>

namespace {

// Nothing above a space: the blank test of the amount rules.
bool IsBlank(const QString& text)
{
    // Any character with a code above 32 makes the text non-blank, so "", spaces and a lone tab
    // count as blank.
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 32; });
}

// Anything there, a link included (the test does not follow it).
bool PathExists(const QString& path)
{
    // Used as the "taken" test of moves and before deletions, so a file or link where a base
    // folder would go still counts as there.
    return IsExistingFolder(path) || IsExistingFile(path);
}

// The marker file name under the Hestovar folder and the value every write puts in it;
// CheckVersionMarker reads a first field "0", or no row, as the previous version.
const QString MarkerName = QStringLiteral("path");
const QString MarkerRan = QStringLiteral("1");

// Replaces the marker with a one-row, one-field table holding "1" and returns whether SaveToFile
// succeeded.
bool WriteMarker(const QString& hestovar)
{
    auto marker = MakeRef<TMemTable>();
    WriteField(AppendEmptyRow(marker.get(), 1), 0, MarkerRan);
    return marker->SaveToFile(JoinPath(hestovar, MarkerName));
}

// One base of the user-bases window: the name it had when the window opened
// (empty for one added there) and the name it has now.
struct TBaseEntry {
    QString Original;
    QString Current;
    // A deleted entry keeps its Current name but live() no longer matches it, so a base renamed to
    // that name later is a separate entry.
    bool Deleted = false;
};

// Replays the events over the non-blank originals, each starting as (name, name). Example:
// originals A, B; events rename A->X, delete B, rename ""->B give (A, X), (B, B, deleted) and ("",
// B).
std::vector<TBaseEntry> FollowEvents(const QStringList& originals, const std::vector<TBaseEvent>& events)
{
    std::vector<TBaseEntry> entries;
    for (const QString& name : originals)
        if (!IsBlank(name))
            entries.push_back({name, name, false});
    // Returns the first live entry with exactly that current name, so with duplicate originals
    // only the first is ever renamed or deleted.
    const auto live = [&entries](const QString& name) -> TBaseEntry* {
        for (TBaseEntry& e : entries)
            if (!e.Deleted && e.Current == name)
                return &e;
        return nullptr;
    };
    for (const TBaseEvent& ev : events) {
        if (ev.Kind == TBaseEvent::Delete) {
            if (TBaseEntry* e = live(ev.OldName))
                e->Deleted = true;
            continue;
        }
        // A blank new name, or no change, renames nothing; a blank old name is
        // a base typed into the empty row, which has no folder yet.
        if (IsBlank(ev.NewName) || ev.OldName == ev.NewName)
            continue;
        // A rename whose old name matches no live entry also becomes a new entry with an empty
        // Original, so it never yields a move.
        TBaseEntry* e = IsBlank(ev.OldName) ? nullptr : live(ev.OldName);
        if (e)
            e->Current = ev.NewName;
        else
            entries.push_back({QString(), ev.NewName, false});
    }
    return entries;
}

} // namespace

// ---------------------------------------------------------------------------
// Where the databases are

TDataRootChoice ChooseDataRoot(const QString& defaultRoot, const QString& locationFile)
{
    // Root starts as the default; only a loaded file with a usable path, whose shared folder
    // exists or can be made, replaces it.
    TDataRootChoice choice;
    choice.Root = defaultRoot;
    auto ini = TIniFile::Create();
    TIniLoadResult result = TIniLoadResult::Loaded;
    ini->LoadFromFile(locationFile, &result);
    switch (result) {
    case TIniLoadResult::Missing:
        choice.WriteDefault = true;
        return choice;
    case TIniLoadResult::Unreadable:
        // Its lines may still be there: used as the default, never written over.
        choice.Notice = TDataRootNotice::Damaged;
        return choice;
    case TIniLoadResult::Damaged:
        choice.Notice = TDataRootNotice::Damaged;
        choice.WriteDefault = true;
        return choice;
    case TIniLoadResult::Loaded:
        break;
    }
    // With "NO" as the default a missing key is recognised; a stored value of exactly "NO" is
    // treated the same way.
    const QString no = QStringLiteral("NO");
    const QString path = ini->ReadString(QStringLiteral("path base"), QStringLiteral("path"), no);
    if (path == no || IsBlank(path)) {
        choice.Notice = TDataRootNotice::Damaged;
        choice.WriteDefault = true;
        return choice;
    }
    // A folder without bases where none can be made (one the user may not
    // write) would let nobody in: the default, as for a missing folder.
    const QString shared = PathBase().SharedFolder(path);
    // CreateFolderPath here is the only write ChooseDataRoot makes; a path UsableDataRoot rejects
    // is reported before any folder is made.
    if (!PathBase().UsableDataRoot(path) || (!IsExistingFolder(shared) && !CreateFolderPath(shared))) {
        // An unmounted disk comes back: the file keeps naming it. The top of
        // the file system is never taken for a data root.
        choice.Notice = TDataRootNotice::ConfiguredMissing;
        choice.Configured = path;
        return choice;
    }
    choice.Root = path;
    return choice;
}

// ---------------------------------------------------------------------------
// Version marker

TVersionMarker CheckVersionMarker(const QString& hestovar)
{
    // Both flags start false and stay so in the Unreadable and Damaged cases.
    TVersionMarker marker;
    if (!IsExistingFolder(hestovar))
        CreateFolderPath(hestovar);
    const QString path = JoinPath(hestovar, MarkerName);
    auto table = MakeRef<TMemTable>();
    TTableLoadResult result = TTableLoadResult::Loaded;
    table->LoadFromFile(path, &result);
    switch (result) {
    case TTableLoadResult::Missing:
        marker.FirstStart = true;
        // On a first start OldBases stays false even if a BASE folder is already there.
        WriteMarker(hestovar);
        return marker;
    case TTableLoadResult::Unreadable:
        return marker;  // not known to be old: nobody is asked to delete anything
    case TTableLoadResult::Damaged:
        // A damaged marker is rewritten as "1" yet reported as neither a first start nor old
        // bases.
        WriteMarker(hestovar);
        return marker;
    case TTableLoadResult::Loaded:
        break;
    }
    // Example: a row "1" gives both flags false; a row "0" with BASE/baseuser present gives both
    // true. The rewrite as "1" makes the next start report neither.
    const bool old = table->RowCount() == 0 || ReadField(table.get(), 0, 0) == u"0";
    marker.FirstStart = old;
    marker.OldBases = old && IsExistingFile(JoinPath(hestovar, QStringLiteral("BASE/baseuser")));
    WriteMarker(hestovar);
    return marker;
}

bool DeleteOldBases(const QString& hestovar)
{
    // An empty hestovar is refused before any path is built, so nothing is deleted or written.
    if (hestovar.isEmpty())
        return false;
    const QString base = JoinPath(hestovar, QStringLiteral("BASE"));
    // A missing BASE counts as deleted; the marker below is written whatever the deletion gave.
    const bool deleted = !PathExists(base) || DeleteFolderTree(base);
    if (!IsExistingFolder(hestovar))
        CreateFolderPath(hestovar);
    WriteMarker(hestovar);
    return deleted;
}

// ---------------------------------------------------------------------------
// Users

QString UserNameError(const QString& name)
{
    return HasInvisibleChars(name) ? T(UserTexts::UserNameInvisibleChars) : QString();
}

// A name that passes is returned unchanged; otherwise the invisible characters are stripped and
// the rest is checked again, giving empty when only whitespace is left or it is still refused.
QString IncomingUserName(const QString& name)
{
    if (UserNameError(name).isEmpty())
        return name;
    const QString visible = WithoutInvisibleChars(name);
    return visible.trimmed().isEmpty() || !UserNameError(visible).isEmpty() ? QString() : visible;
}

bool IsAdministratorType(const QString& type)
{
    // Two spellings are accepted, the user-text and the model-text administrator type.
    return type == T(UserTexts::AdministratorType) || type == T(ModelTexts::UserAdministrator);
}

bool HasUserNames(const TMemTable* users)
{
    if (users)
        for (int32_t i = 0; i < users->RowCount(); ++i)
            if (!ReadField(users, i, 0).isEmpty())
                return true;
    return false;
}

QStringList LogInNames(const TMemTable* users)
{
    QStringList names;
    if (users)
        for (int32_t i = 0; i < users->RowCount(); ++i)
            if (const QString name = ReadField(users, i, 0); !name.isEmpty())
                names.append(name);
    return names;
}

QStringList SwitchUserNames(const TMemTable* users)
{
    QStringList names;
    if (users)
        for (int32_t i = 0; i < users->RowCount(); ++i) {
            const QString name = ReadField(users, i, 0);
            // Unlike LogInNames, base and type must be non-blank too, so a row missing either is
            // left out of the change-user list.
            if (!IsBlank(name) && !IsBlank(ReadField(users, i, 1)) && !IsBlank(ReadField(users, i, 2)))
                names.append(name);
        }
    return names;
}

int PreferredIndex(const QStringList& names, const QString& wanted)
{
    const qsizetype i = names.indexOf(wanted);
    // A missing wanted gives 0, also for an empty list.
    return i >= 0 ? int(i) : 0;
}

TPasswordCheck CheckUserPassword(const TMemTable* users, const QString& name, const QString& digest,
                                 bool firstStartAllowed)
{
    TPasswordCheck check;
    // A null table lands here too, since HasUserNames is false for it, so users is non-null in the
    // loop below.
    if (!HasUserNames(users)) {
        check.Verdict = firstStartAllowed ? TPasswordVerdict::FirstStart : TPasswordVerdict::UnknownName;
        return check;
    }
    // An empty name ends the loop at once and gives UnknownName; for duplicate names the first row
    // decides.
    for (int32_t i = 0; i < users->RowCount() && !name.isEmpty(); ++i) {
        if (ReadField(users, i, 0) != name)
            continue;
        // A digest is never empty (an empty password's is "0"): a record
        // without one was cut, and no password is the wrong one for it.
        const QString stored = ReadField(users, i, UserDigestField);
        if (stored.trimmed().isEmpty()) {
            check.Verdict = TPasswordVerdict::Damaged;
            return check;
        }
        // Digests are compared as exact strings.
        if (stored != digest) {
            check.Verdict = TPasswordVerdict::Refused;
            return check;
        }
        check.Verdict = TPasswordVerdict::Accepted;
        check.BaseName = ReadField(users, i, 1);
        check.Administrator = IsAdministratorType(ReadField(users, i, 2));
        return check;
    }
    check.Verdict = TPasswordVerdict::UnknownName;
    return check;
}

void AppendUserRow(TMemTable* users, const QString& name, const QString& base, const QString& type,
                   const QString& digest)
{
    // The row is appended with four fields filled by index; UserDigestField is the column
    // CheckUserPassword reads.
    TTableRow* row = AppendEmptyRow(users, 4);
    WriteField(row, 0, name);
    WriteField(row, 1, base);
    WriteField(row, 2, type);
    WriteField(row, UserDigestField, digest);
}

// ---------------------------------------------------------------------------
// Base list

QStringList BaseNames(const TMemTable* bases)
{
    QStringList names;
    if (bases)
        for (int32_t i = 0; i < bases->RowCount(); ++i)
            if (const QString name = ReadField(bases, i, 0); !IsBlank(name))
                names.append(name);
    return names;
}

bool EnsureBaseListed(TMemTable* bases, const QString& name)
{
    bool changed = false;
    // Walks backwards so that DeleteRow does not shift rows still to be visited.
    for (int32_t i = bases->RowCount() - 1; i >= 0; --i)
        if (IsBlank(ReadField(bases, i, 0))) {
            bases->DeleteRow(i);
            changed = true;
        }
    // The match is exact, case included, so "Main" and "main" are two bases.
    if (!BaseNames(bases).contains(name)) {
        WriteField(AppendEmptyRow(bases, 1), 0, name);
        changed = true;
    }
    return changed;
}

RefPtr<TMemTable> BaseListForFile(const TMemTable* bases)
{
    auto out = MakeRef<TMemTable>();
    // BaseNames already drops blank rows, so the copy keeps the non-blank names in their order.
    for (const QString& name : BaseNames(bases))
        WriteField(AppendEmptyRow(out.get(), 1), 0, name);
    return out;
}

// ---------------------------------------------------------------------------
// The user-bases plan

QString TBasePlan::NewNameOf(const QString& original) const
{
    // The first move with that original wins; PlanBaseChanges gives at most one per entry.
    for (const auto& [from, to] : Moves)
        if (from == original)
            return to;
    return original;
}

TBasePlan PlanBaseChanges(const QStringList& originals, const std::vector<TBaseEvent>& events)
{
    TBasePlan plan;
    // Entries with an empty Original were added in the window and have no folder. A base renamed
    // back ends as a no-op: A->B then B->A leaves Current equal to Original, so no move.
    for (const TBaseEntry& e : FollowEvents(originals, events)) {
        if (e.Original.isEmpty())
            continue;
        if (e.Deleted)
            plan.Deleted.append(e.Original);
        else if (e.Current != e.Original)
            plan.Moves.emplace_back(e.Original, e.Current);
    }
    return plan;
}

QString OriginalBaseName(const QStringList& originals, const std::vector<TBaseEvent>& events, const QString& name)
{
    // The same replay answers for the current name: after renaming A to X, X gives A and A gives
    // empty.
    for (const TBaseEntry& e : FollowEvents(originals, events))
        if (!e.Deleted && e.Current == name)
            return e.Original;
    return QString();
}

QString FindMoveConflict(const TBasePlan& plan, const QString& dataRoot)
{
    // Deleted originals and move sources are freed before any move lands, so a target among them
    // is no conflict. Example: the swap A<->B vacates both A and B.
    QStringList vacated = plan.Deleted;
    for (const auto& move : plan.Moves)
        vacated.append(move.first);
    for (const auto& [from, to] : plan.Moves) {
        QString target;
        // A name BaseFolderOf rejects is returned as the conflict itself.
        if (!PathBase().BaseFolderOf(dataRoot, to, target))
            return to;  // never a path from such a name
        if (PathExists(target) && !vacated.contains(to))
            return to;
    }
    return QString();
}

TBaseFolderResult ApplyBaseFolders(const TBasePlan& plan, const QString& dataRoot)
{
    TBaseFolderResult result;
    for (const QString& name : plan.Deleted) {
        QString folder;
        // Invalid names and folders that are not there are skipped without a record.
        if (PathBase().BaseFolderOf(dataRoot, name, folder) && PathExists(folder) && !DeleteFolderTree(folder))
            result.NotDeleted.append(folder);
    }

    // Every folder first leaves its name, then takes the new one: a chain
    // (A->B, B->C) or a cycle (A<->B) needs no order.
    struct TStep {
        QString Temp;
        QString Target;
        QString Source;
    };
    std::vector<TStep> steps;
    // The time stamp and a counter give a temporary name in the shared folder; the loop raises the
    // counter until no path exists there.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString shared = PathBase().SharedFolder(dataRoot);
    int n = 0;
    for (const auto& [from, to] : plan.Moves) {
        QString source, target;
        if (!PathBase().BaseFolderOf(dataRoot, from, source) || !PathBase().BaseFolderOf(dataRoot, to, target) ||
            !PathExists(source))
            continue;
        QString temp;
        do
            temp = JoinPath(shared, QStringLiteral(".renaming-%1-%2").arg(stamp).arg(++n));
        while (PathExists(temp));
        // Every source leaves for its temporary name before any target is taken, so for A<->B both
        // names are free in the second pass. A failure records (source, source): the data is still
        // in place.
        if (!MovePath(source, temp)) {
            result.NotMoved.emplace_back(source, source);
            continue;
        }
        steps.push_back({temp, target, source});
    }
    // A failure here records (source, temp), since the data now sits under the temporary name.
    for (const TStep& step : steps)
        if (!MovePath(step.Temp, step.Target))  // refuses an existing target
            result.NotMoved.emplace_back(step.Source, step.Temp);
    return result;
}

int RenameBasesOfUsers(TMemTable* users, const TBasePlan& plan)
{
    int changed = 0;
    if (!users)
        return 0;
    for (int32_t i = 0; i < users->RowCount(); ++i) {
        const QString base = ReadField(users, i, 1);
        const QString renamed = plan.NewNameOf(base);
        // Empty bases and unmoved bases are skipped; a deleted base's rows keep their name, since
        // NewNameOf returns it unchanged.
        if (base.isEmpty() || renamed == base)
            continue;
        WriteField(users->GetRow(i), 1, renamed);
        ++changed;
    }
    return changed;
}

// ---------------------------------------------------------------------------
// The name-and-password dialog

bool IsKindNameTaken(const TMemTable* kinds, const QString& name, int32_t skipRow)
{
    if (kinds)
        for (int32_t i = 0; i < kinds->RowCount(); ++i)
            if (i != skipRow && SameTextIgnoringCase(ReadField(kinds, i, 0), name))
                return true;
    return false;
}

TPasswordChange CheckPasswordChange(const QString& storedDigest, const QString& oldDigest,
                                    const QString& newPassword, const QString& confirmation)
{
    // The old digest is checked first, so a wrong old password is reported even when the new one
    // and its confirmation differ.
    if (oldDigest != storedDigest)
        return TPasswordChange::WrongOld;
    if (newPassword != confirmation)
        return TPasswordChange::Mismatch;
    return TPasswordChange::Accepted;
}

// ---------------------------------------------------------------------------
// Geometry

TLogInLayout LayoutLogInForm(int mode, const TLogInMetrics& m, QSize client)
{
    constexpr int Margin = 16;
    constexpr int Gap = 8;
    const int bh = std::max(1, m.ButtonHeight);
    TLogInLayout l;
    const auto buttonRow = [&](int width, int top) {
        // OK a third of the free width from the left, Cancel as far from the right.
        const int free = std::max(0, width - 2 * m.OkWidth);
        l.Ok = QRect(free / 3, top, m.OkWidth, bh);
        // Example: width 374 and OkWidth 75 give free 224, OK at x 74 and Cancel at 374 - 74 - 75
        // = 225.
        l.Cancel = QRect(width - free / 3 - m.OkWidth, top, m.OkWidth, bh);
    };

    // Every mode other than 1 takes this fixed layout and ignores client.
    if (mode != 1) {
        const int width = 374;
        const int boxWidth = 250;
        const int left = (width - boxWidth) / 2;
        l.UserLabel = QRect(left, Margin, boxWidth, m.LabelHeight);
        // bottom() + 1 is the first pixel under a QRect, since bottom() is top + height - 1.
        l.ComboBox = QRect(left, l.UserLabel.bottom() + 1 + 4, boxWidth, bh);
        l.PasswordLabel = QRect(left, l.ComboBox.bottom() + 1 + 12, boxWidth, m.LabelHeight);
        l.PasswordEdit = QRect(left, l.PasswordLabel.bottom() + 1 + 4, boxWidth, bh);
        buttonRow(width, l.PasswordEdit.bottom() + 1 + 2 * Margin);
        // With the default metrics: label top 16, box 36, password label 73, edit 93, buttons 150,
        // so the height is 175 + 50 / 3 = 191.
        l.Client = QSize(width, l.Ok.bottom() + 1 + 2 * bh / 3);
        l.Minimum = QSize(100, 100);
        return l;
    }

    const int minWidth = std::max(562, m.MainWidth / 3);
    // With bh 25 this is 48 + 200 = 248; the width is 562 unless the main window is wider than
    // 1686.
    const int minHeight = 3 * Margin + 8 * bh;
    l.Minimum = QSize(minWidth, minHeight);
    if (client.isEmpty())
        client = QSize(minWidth, std::max(572, minHeight));
    const int width = std::max(client.width(), minWidth);
    const int height = std::max(client.height(), minHeight);
    l.Client = QSize(width, height);
    // Example: width 562 and RenameWidth 90 put the column at 456 and leave the grid 456 - 32 =
    // 424 wide.
    const int column = width - Margin - m.RenameWidth;
    l.Add = QRect(column, Margin, m.RenameWidth, bh);
    l.Rename = QRect(column, l.Add.bottom() + 1 + Gap, m.RenameWidth, bh);
    l.Delete = QRect(column, l.Rename.bottom() + 1 + Gap, m.RenameWidth, bh);
    // For height 572 the buttons' top is 572 - 25 - 16 = 531, so the grid is 531 - 32 = 499 high.
    buttonRow(width, height - bh - 2 * bh / 3);
    l.Grid = QRect(Margin, Margin, std::max(1, column - 2 * Margin), std::max(1, l.Ok.top() - 2 * Margin));
    return l;
}
