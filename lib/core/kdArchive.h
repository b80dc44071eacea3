#pragma once
// The format-neutral half of the archive code: the item tree with its marks
// (TArchItem, TArchive), progress (TArchiveProgress) and the event sink an
// archive reports to (TArchiveCallBack, TDefaultCallBack).
//
// Item paths use '/' between components. Names compare ignoring case (the
// library's case folding), so "Debt/debt0" and "DEBT/DEBT0" are one item,
// unless the archive is set to compare them exactly (SetCaseSensitiveNames):
// file names here tell case apart, so "Case.txt" and "case.txt" are two.

#include "kdStream.h"
#include "wpArchUtils.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// ---------------------------------------------------------------------------
// Errors

class EArchiveError : public TCommonException {
public:
    using TCommonException::TCommonException;
    KD_CLASS(EArchiveError)
};

// The user (or a callback) asked to stop.
class EArchiveAbort : public EArchiveError {
public:
    using EArchiveError::EArchiveError;
    KD_CLASS(EArchiveAbort)
};

// The archive's structure is damaged.
class EArchiveBroken : public EArchiveError {
public:
    using EArchiveError::EArchiveError;
    KD_CLASS(EArchiveBroken)
};

// ---------------------------------------------------------------------------
// Items

// Marks of an item.
enum TArchItemMark : uint8_t {
    amExtract = 2,
    amDelete = 4,
    amAdd = 8,
};

class TArchive;

class TArchItem : public TRefObject {
public:
    KD_CLASS(TArchItem)

    TArchItem(const QString& name, TArchItem* parent);

    // Releases the children.
    void Dispose() override;

    // Takes over the caller's reference.
    virtual void AddChild(TArchItem* item);
    // Registers a child (already added) as a folder.
    virtual void AddChildFolder(TArchItem* item);
    // Removes and releases the children marked for deletion, this level only.
    virtual void RemoveDeletedChildren();
    virtual void RemoveDeletedRecursive();
    virtual void Reserved() {}
    virtual int ChildCount() const { return int(FChildren.size()); }
    // nil out of range.
    virtual TArchItem* Child(int index) const;
    // Setting aiFolder makes the child lists and registers the item as a
    // folder of its parent.
    virtual void SetAttributes(uint16_t attributes);
    virtual TArchItem* Parent() const { return FParent; }
    // Marks for adding from a source of sourceSize bytes (-1 unknown); clears
    // the delete and extract marks.
    virtual void MarkForAdding(int64_t sourceSize);
    // Recursively.
    virtual void MarkForExtraction();
    // Recursively; clears the add and extract marks.
    virtual void MarkForDeletion();
    // Extract and delete marks are cleared recursively, add on this item.
    virtual void ClearMark(uint8_t mark);

    const QString& Name() const { return FName; }
    // The path from the root, '/' between components, without a trailing '/'.
    const QString& FullPath() const { return FFullPath; }
    uint16_t Attributes() const { return FAttributes; }
    bool IsFolder() const { return (FAttributes & aiFolder) != 0; }
    uint8_t Marks() const { return FMarks; }
    bool HasMark(uint8_t mark) const { return (FMarks & mark) != 0; }
    int64_t SourceSize() const { return FSourceSize; }

    // The child with this name (ignoring case unless the archive compares
    // names exactly), nil when none.
    TArchItem* FindChild(const QString& name) const;
    int ChildFolderCount() const { return int(FChildFolders.size()); }
    TArchItem* ChildFolder(int index) const;

    QString Comment;
    int64_t Size = 0;        // uncompressed
    int64_t PackedSize = 0;  // compressed
    TLocalDateTime Created;
    TLocalDateTime Accessed;
    TLocalDateTime Modified;
    // The format's own record of this item (kept by the archive; borrowed).
    TRefObject* FormatItem = nullptr;

protected:
    ~TArchItem() override = default;

    // Detaches and releases a child.
    void RemoveChild(TArchItem* item);
    // The lookup key of a child's name.
    QString NameKey(const QString& name) const;

    QString FName;
    QString FFullPath;
    TArchItem* FParent;
    uint8_t FMarks = 0;
    uint16_t FAttributes = 0;
    bool FCaseSensitive = false;  // taken from the parent when made
    int64_t FSourceSize = -1;
    std::vector<TArchItem*> FChildren;      // one reference each
    std::vector<TArchItem*> FChildFolders;  // borrowed from FChildren
    QHash<QString, TArchItem*> FIndex;      // name key -> child

    friend class TArchive;
};

// ---------------------------------------------------------------------------
// Progress and events

class TArchiveProgress : public TRefObject {
public:
    KD_CLASS(TArchiveProgress)

    enum TPhase { apNone = 0, apRead = 1, apUpdateMove = 2, apUpdateWrite = 3, apDirectory = 4 };

    using TChangeEvent = std::function<void(TArchiveProgress&)>;

    // Sets the maximum and returns the position to 0.
    virtual void SetMaximum(int64_t maximum);
    virtual void SetPosition(int64_t position);
    // Moves the position to the maximum.
    virtual void Complete();

    int64_t Position() const { return FPosition; }
    int64_t Maximum() const { return FMaximum; }
    int Phase() const { return FPhase; }
    void SetPhase(int phase) { FPhase = phase; }
    void SetOnChange(TChangeEvent event) { FOnChange = std::move(event); }

protected:
    void Changed();

    int64_t FPosition = 0;
    int64_t FMaximum = 0;
    int FPhase = apNone;
    TChangeEvent FOnChange;
};

// What an archive asks of its user.
enum TArchiveTextRequest {
    atrPassword = 1,
};

enum TArchiveNotification {
    anItemStart = 1,  // an item is about to be extracted or packed
    anItemDone = 2,
};

class TArchiveCallBack : public TRefObject {
public:
    KD_CLASS(TArchiveCallBack)

    TArchiveCallBack();
    void Dispose() override;

    bool Aborted() const { return FAborted.load(std::memory_order_relaxed); }
    void SetAborted(bool aborted) { FAborted.store(aborted, std::memory_order_relaxed); }
    TArchItem* CurrentItem() const { return FCurrentItem; }
    void SetCurrentItem(TArchItem* item) { FCurrentItem = item; }
    TArchiveProgress& ItemProgress() { return *FItemProgress; }
    TArchiveProgress& TotalProgress() { return *FTotalProgress; }

    // Extraction: data is the item's plain content (read what is needed).
    virtual void ExtractData(TArchItem* item, TStream& data) {}
    // Packing: write the item's plain content into target.
    virtual void PackData(TArchItem* item, TStream& target) {}
    // Whether PackData may run on worker threads, several items at once
    // (then it must touch nothing but the item and the stream it is given).
    virtual bool ParallelPacking() const { return false; }
    // A problem with one item while extracting; the run goes on.
    virtual void ExtractError(TArchItem* item, const QString& text) { SetAborted(true); }
    // A problem with one item while updating.
    virtual void UpdateError(TArchItem* item, const QString& text) { SetAborted(true); }
    virtual QString RequestText(TArchItem* item, TArchiveTextRequest request) { return QString(); }
    virtual void Notify(TArchItem* item, TArchiveNotification notification) {}

protected:
    ~TArchiveCallBack() override = default;

private:
    std::atomic<bool> FAborted{false};
    TArchItem* FCurrentItem = nullptr;
    RefPtr<TArchiveProgress> FItemProgress;
    RefPtr<TArchiveProgress> FTotalProgress;
};

// The callback made of optional events. An error without an event sets the
// abort flag; a text request without an event answers with an empty text.
class TDefaultCallBack : public TArchiveCallBack {
public:
    KD_CLASS(TDefaultCallBack)

    using TDataEvent = std::function<void(TArchItem* item, TStream& stream)>;
    using TErrorEvent = std::function<void(TArchItem* item, const QString& text)>;
    using TTextEvent = std::function<void(TArchItem* item, TArchiveTextRequest request, QString& text)>;
    using TNotifyEvent = std::function<void(TArchItem* item, TArchiveNotification notification)>;

    TDataEvent OnExtractData;
    TDataEvent OnPackData;
    TErrorEvent OnExtractError;
    TErrorEvent OnUpdateError;
    TTextEvent OnRequestText;
    TNotifyEvent OnNotify;
    // Set when OnPackData may run on several threads at once.
    bool PackDataThreadSafe = false;

    void ExtractData(TArchItem* item, TStream& data) override;
    void PackData(TArchItem* item, TStream& target) override;
    bool ParallelPacking() const override { return PackDataThreadSafe && bool(OnPackData); }
    void ExtractError(TArchItem* item, const QString& text) override;
    void UpdateError(TArchItem* item, const QString& text) override;
    QString RequestText(TArchItem* item, TArchiveTextRequest request) override;
    void Notify(TArchItem* item, TArchiveNotification notification) override;

protected:
    ~TDefaultCallBack() override = default;
};

// ---------------------------------------------------------------------------
// The archive: the root folder of its items

class TArchive : public TArchItem {
public:
    KD_CLASS(TArchive)

    // How ForcePath treats the last component.
    enum TForceMode {
        fmCreate = 1,        // find or create a file item
        fmCreateFolder = 2,  // find or create a folder item
        fmCreateNew = 3,     // create a file item; an existing one is an error
    };

    TArchive();
    void Dispose() override;

    virtual RefPtr<TStream> GetStream() = 0;
    virtual void SetStream(RefPtr<TStream> stream) = 0;
    virtual QString GetFileName() = 0;
    virtual void SetFileName(const QString& name) = 0;
    // The item for path (created when missing), marked for adding from a
    // source of sourceSize bytes (-1 unknown) and as new. A path ending in
    // '/' is a folder.
    virtual TArchItem* AddItem(const QString& path, int64_t sourceSize);
    virtual void ReadDirectory() = 0;
    // Extracts the items marked for extraction.
    virtual void Extract() = 0;
    // Writes the marked changes into the stream; level 0 stores, 1..5 packs.
    virtual void Update(int level) = 0;
    // Forgets every item.
    virtual void Close();

    // The item at path, nil when there is none.
    TArchItem* FindItem(const QString& path);
    // Walks path from the root, creating missing folders; the last component
    // by mode. A folder marked for deletion refuses new items. Raises
    // EArchiveError for an empty component, for a file where a folder is
    // needed (or the reverse) and, in fmCreateNew, for an existing item.
    TArchItem* ForcePath(const QString& path, TForceMode mode);

    TArchiveCallBack* CallBack() const { return FCallBack.get(); }
    void SetCallBack(RefPtr<TArchiveCallBack> callBack) { FCallBack = std::move(callBack); }

    // Every item below the root, depth first in child order.
    std::vector<TArchItem*> AllItems() const;

    // Names compare exactly (true) or ignoring case (false, the default).
    // Only while the archive holds no item; false otherwise.
    bool SetCaseSensitiveNames(bool exact);
    bool CaseSensitiveNames() const { return FCaseSensitive; }

protected:
    ~TArchive() override = default;

    // "CallBack must be assigned to perform the operation" without one.
    void RequireCallBack() const;
    // Makes a new item (descendants make their own kind).
    virtual TArchItem* CreateItem(const QString& name, TArchItem* parent);
    // Drops the cached folder lookup (after the tree changed shape).
    void ForgetLastFolder();
    // Clears a mark of this item only, whatever its children carry.
    static void ClearOwnMark(TArchItem* item, uint8_t mark) { item->FMarks &= uint8_t(~mark); }

    RefPtr<TArchiveCallBack> FCallBack;

private:
    TArchItem* FLastFolder = nullptr;
    QString FLastFolderKey;
};

// The folded form of a path or name, the key of every lookup.
QString ArchiveKey(const QString& text);
