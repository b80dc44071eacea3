/*
 * Keeps an archive's item tree in memory. Each TArchItem holds one reference to each child, lists
 * its folder children again as borrowed pointers and finds children through a hash keyed by name,
 * folded unless names compare exactly. Marks for extracting and deleting spread down the tree, and
 * RemoveDeletedRecursive later prunes the deleted items bottom-up. TArchive is the root; ForcePath
 * builds paths component by component and caches the last folder it resolved, which Close,
 * SetCaseSensitiveNames and Dispose drop.
 */
#include "kdArchive.h"

#include "kdCaseFolding.h"

#include <algorithm>

namespace {

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

QString ArchiveKey(const QString& text)
{
    // Folds the whole string, from index 0 for its full length.
    return FoldString(text, 0, text.size());
}

// ---------------------------------------------------------------------------
// TArchItem

TArchItem::TArchItem(const QString& name, TArchItem* parent)
    : FName(name), FParent(parent), FCaseSensitive(parent && parent->FCaseSensitive)
{
    // Children of the root, whose path is empty, get their bare name, so no path starts with '/':
    // "docs", then "docs/a.txt".
    if (parent && !parent->FFullPath.isEmpty())
        FFullPath = parent->FFullPath + u'/' + name;
    else
        FFullPath = name;
}

void TArchItem::Dispose()
{
    // The lists are emptied and each child's parent link cut before it is released, so a child
    // that outlives this call no longer points back here.
    std::vector<TArchItem*> children;
    children.swap(FChildren);
    FChildFolders.clear();
    FIndex.clear();
    for (TArchItem* child : children) {
        child->FParent = nullptr;
        child->Release();
    }
    TRefObject::Dispose();
}

QString TArchItem::NameKey(const QString& name) const
{
    return FCaseSensitive ? name : ArchiveKey(name);
}

void TArchItem::AddChild(TArchItem* item)
{
    FChildren.push_back(item);
    // QHash::insert replaces an entry with the same key, so callers look the name up first, as
    // ForcePath does.
    FIndex.insert(NameKey(item->FName), item);
    if (item->IsFolder())
        AddChildFolder(item);
}

void TArchItem::AddChildFolder(TArchItem* item)
{
    // The check matters because SetAttributes also registers a folder with its parent.
    if (std::find(FChildFolders.begin(), FChildFolders.end(), item) == FChildFolders.end())
        FChildFolders.push_back(item);
}

void TArchItem::RemoveChild(TArchItem* item)
{
    // An item that is not a child is ignored and its reference left untouched.
    const auto it = std::find(FChildren.begin(), FChildren.end(), item);
    if (it == FChildren.end())
        return;
    FChildren.erase(it);
    FChildFolders.erase(std::remove(FChildFolders.begin(), FChildFolders.end(), item), FChildFolders.end());
    FIndex.remove(NameKey(item->FName));
    item->FParent = nullptr;
    item->Release();
}

void TArchItem::RemoveDeletedChildren()
{
    // Collected first because RemoveChild erases from FChildren, which would break a loop over it.
    std::vector<TArchItem*> doomed;
    for (TArchItem* child : FChildren)
        if (child->HasMark(amDelete))
            doomed.push_back(child);
    for (TArchItem* child : doomed)
        RemoveChild(child);
}

void TArchItem::RemoveDeletedRecursive()
{
    // Folders marked for deletion are not entered: RemoveDeletedChildren below removes them whole.
    // Deeper levels are pruned before this one.
    for (TArchItem* folder : std::vector<TArchItem*>(FChildFolders))
        if (!folder->HasMark(amDelete))
            folder->RemoveDeletedRecursive();
    RemoveDeletedChildren();
}

TArchItem* TArchItem::Child(int index) const
{
    return index >= 0 && index < int(FChildren.size()) ? FChildren[size_t(index)] : nullptr;
}

TArchItem* TArchItem::ChildFolder(int index) const
{
    return index >= 0 && index < int(FChildFolders.size()) ? FChildFolders[size_t(index)] : nullptr;
}

TArchItem* TArchItem::FindChild(const QString& name) const
{
    return FIndex.value(NameKey(name), nullptr);
}

void TArchItem::SetAttributes(uint16_t attributes)
{
    // Only the change into a folder registers with the parent; setting aiFolder again adds
    // nothing.
    const bool becomesFolder = (attributes & aiFolder) && !(FAttributes & aiFolder);
    FAttributes = attributes;
    if (becomesFolder && FParent)
        FParent->AddChildFolder(this);
}

void TArchItem::MarkForAdding(int64_t sourceSize)
{
    // Adding excludes deleting and extracting: marks amDelete or amExtract (6) become amAdd (8),
    // as (6 or 8) and not 6 is 8.
    FMarks = uint8_t((FMarks | amAdd) & ~(amDelete | amExtract));
    FSourceSize = sourceSize;
}

void TArchItem::MarkForExtraction()
{
    FMarks |= amExtract;
    for (TArchItem* child : FChildren)
        child->MarkForExtraction();
}

void TArchItem::MarkForDeletion()
{
    // Marks amAdd (8) become amDelete (4): (8 or 4) and not (8 or 2) is 4.
    FMarks = uint8_t((FMarks | amDelete) & ~(amAdd | amExtract));
    for (TArchItem* child : FChildren)
        child->MarkForDeletion();
}

void TArchItem::ClearMark(uint8_t mark)
{
    FMarks &= uint8_t(~mark);
    // Only the extract and delete bits pass down; mark 10 (amAdd and amExtract) clears both here,
    // then each child gets 2.
    if (mark & (amExtract | amDelete))
        for (TArchItem* child : FChildren)
            child->ClearMark(uint8_t(mark & (amExtract | amDelete)));
}

// ---------------------------------------------------------------------------
// TArchiveProgress

void TArchiveProgress::SetMaximum(int64_t maximum)
{
    // Changed fires after both fields are set, so a listener sees position 0 with the new maximum.
    FMaximum = maximum;
    FPosition = 0;
    Changed();
}

void TArchiveProgress::SetPosition(int64_t position)
{
    FPosition = position;
    Changed();
}

void TArchiveProgress::Complete()
{
    FPosition = FMaximum;
    Changed();
}

void TArchiveProgress::Changed()
{
    if (FOnChange)
        FOnChange(*this);
}

// ---------------------------------------------------------------------------
// Callbacks

TArchiveCallBack::TArchiveCallBack()
    : FItemProgress(MakeRef<TArchiveProgress>()), FTotalProgress(MakeRef<TArchiveProgress>())
{
}

void TArchiveCallBack::Dispose()
{
    FItemProgress = nullptr;
    FTotalProgress = nullptr;
    TRefObject::Dispose();
}

void TDefaultCallBack::ExtractData(TArchItem* item, TStream& data)
{
    if (OnExtractData)
        OnExtractData(item, data);
}

void TDefaultCallBack::PackData(TArchItem* item, TStream& target)
{
    if (OnPackData)
        OnPackData(item, target);
}

void TDefaultCallBack::ExtractError(TArchItem* item, const QString& text)
{
    // Without a handler an error stops the run through the abort flag instead of passing silently.
    if (OnExtractError)
        OnExtractError(item, text);
    else
        SetAborted(true);
}

void TDefaultCallBack::UpdateError(TArchItem* item, const QString& text)
{
    if (OnUpdateError)
        OnUpdateError(item, text);
    else
        SetAborted(true);
}

QString TDefaultCallBack::RequestText(TArchItem* item, TArchiveTextRequest request)
{
    QString text;
    if (OnRequestText)
        OnRequestText(item, request, text);
    return text;
}

void TDefaultCallBack::Notify(TArchItem* item, TArchiveNotification notification)
{
    if (OnNotify)
        OnNotify(item, notification);
}

// ---------------------------------------------------------------------------
// TArchive

TArchive::TArchive() : TArchItem(QString(), nullptr)
{
    // Set directly rather than through SetAttributes, as the root has no parent to register with.
    FAttributes = aiFolder;
}

void TArchive::Dispose()
{
    // The cached folder is a borrowed pointer into the tree, so it is dropped before the children
    // are released.
    ForgetLastFolder();
    FCallBack = nullptr;
    TArchItem::Dispose();
}

void TArchive::RequireCallBack() const
{
    if (!FCallBack)
        throw EArchiveError("CallBack must be assigned to perform the operation");
}

TArchItem* TArchive::CreateItem(const QString& name, TArchItem* parent)
{
    // The new item carries one reference, which AddChild then takes over.
    return new TArchItem(name, parent);
}

void TArchive::ForgetLastFolder()
{
    FLastFolder = nullptr;
    FLastFolderKey.clear();
}

void TArchive::Close()
{
    // Like Dispose, but the archive stays usable and keeps its attributes and callback.
    ForgetLastFolder();
    std::vector<TArchItem*> children;
    children.swap(FChildren);
    FChildFolders.clear();
    FIndex.clear();
    for (TArchItem* child : children) {
        child->FParent = nullptr;
        child->Release();
    }
    FMarks = 0;
}

TArchItem* TArchive::FindItem(const QString& path)
{
    QString p = path;
    // A trailing '/' is ignored, so "docs/" finds "docs"; an empty path or "/" finds nothing,
    // never the root itself.
    if (p.endsWith(u'/'))
        p.chop(1);
    if (p.isEmpty())
        return nullptr;
    TArchItem* item = this;
    for (const QString& part : p.split(u'/')) {
        item = item->FindChild(part);
        if (!item)
            return nullptr;
    }
    return item;
}

TArchItem* TArchive::ForcePath(const QString& path, TForceMode mode)
{
    QString p = path;
    if (p.endsWith(u'/')) {
        p.chop(1);
        // A trailing '/' turns fmCreate into fmCreateFolder; fmCreateNew is left as it is.
        if (mode == fmCreate)
            mode = fmCreateFolder;
    }
    const QStringList parts = p.split(u'/');
    // Checked before any folder is made, so a path such as "a//b" or "/a" leaves the tree
    // unchanged.
    for (const QString& part : parts)
        if (part.isEmpty())
            throw EArchiveError("Invalid item name: \"" + Utf8(path) + "\"");

    const qsizetype lastSlash = p.lastIndexOf(u'/');
    const QString folderPath = lastSlash < 0 ? QString() : p.left(lastSlash);
    // Folded like names, so "Docs/Sub/x" and "docs/sub/y" share the cached folder; a top-level
    // name has an empty folder path and the root as its folder.
    const QString folderKey = NameKey(folderPath);

    TArchItem* folder = this;
    if (FLastFolder && folderKey == FLastFolderKey) {
        folder = FLastFolder;
    } else {
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            TArchItem* child = folder->FindChild(parts[i]);
            if (!child) {
                // A folder marked for deletion refuses new children, checked before one is created
                // below it.
                if (folder->HasMark(amDelete))
                    throw EArchiveError("cannot add the item to \"" + Utf8(folder->FullPath()) +
                                        " folder  being deleted");
                child = CreateItem(parts[i], folder);
                folder->AddChild(child);
                // The folder bit is set after AddChild, so SetAttributes registers the new folder
                // in its parent's folder list.
                child->SetAttributes(aiFolder);
            } else if (!child->IsFolder()) {
                throw EArchiveError("\"" + Utf8(child->FullPath()) + "\" is not a folder");
            }
            folder = child;
        }
        FLastFolder = folder;
        FLastFolderKey = folderKey;
    }
    // Checked again because a cache hit skips the walk, and the cached folder may have been marked
    // for deletion since.
    if (folder->HasMark(amDelete))
        throw EArchiveError("cannot add the item to \"" + Utf8(folder->FullPath()) + " folder  being deleted");

    const QString& name = parts.last();
    TArchItem* item = folder->FindChild(name);
    if (item) {
        if (mode == fmCreateNew)
            throw EArchiveError("\"" + Utf8(path) + "\" is already exsits, delete it first");
        // An existing item must be of the kind asked for: a file for fmCreate, a folder for
        // fmCreateFolder.
        if (item->IsFolder() != (mode == fmCreateFolder))
            throw EArchiveError("\"" + Utf8(item->FullPath()) + "\" is already exsits, delete it first");
        return item;
    }
    item = CreateItem(name, folder);
    folder->AddChild(item);
    if (mode == fmCreateFolder)
        item->SetAttributes(aiFolder);
    return item;
}

TArchItem* TArchive::AddItem(const QString& path, int64_t sourceSize)
{
    // An existing item is reused and marked again; "docs/" yields a folder.
    TArchItem* item = ForcePath(path, fmCreate);
    item->MarkForAdding(sourceSize);
    // aiNew is added to the existing attributes, so a folder keeps aiFolder.
    item->SetAttributes(uint16_t(item->Attributes() | aiNew));
    return item;
}

bool TArchive::SetCaseSensitiveNames(bool exact)
{
    // Each item copies FCaseSensitive from its parent when made and the index keys follow the old
    // rule, so only an empty archive may switch.
    if (!FChildren.empty())
        return false;
    FCaseSensitive = exact;
    // The cached key was built under the old rule.
    ForgetLastFolder();
    return true;
}

std::vector<TArchItem*> TArchive::AllItems() const
{
    std::vector<TArchItem*> result;
    // Depth first, children in order: walk with an explicit stack of
    // (folder, next index) to keep deep trees off the call stack.
    std::vector<std::pair<const TArchItem*, int>> walk{{this, 0}};
    while (!walk.empty()) {
        auto& [folder, index] = walk.back();
        if (index >= folder->ChildCount()) {
            walk.pop_back();
            continue;
        }
        // The index is advanced before any push, while the reference into walk is still valid.
        TArchItem* child = folder->Child(index++);
        result.push_back(child);
        // The reference is not used after this push, which may move the vector. A root with
        // children a (holding b) and c gives a, b, c.
        if (child->ChildCount() > 0)
            walk.push_back({child, 0});
    }
    return result;
}
