/*
 * TStringList keeps its TStringItem pointers in a TList, one reference each, and lets TSorter do
 * the sorting and binary search by calling back GetCount, Compare, CompareKey and Exchange. All
 * ordering and matching goes through CompareText. It uses an installed name-compare hook when
 * there is one, and otherwise folded or ordinal comparison. Empty slots (nil) come from SetCount
 * growth and from Insert, and GetItem fills them on demand through CreateItem. Calls that change
 * texts re-sort the whole list when FSorted is set; AddObject instead inserts at the position Find
 * gives.
 */
#include "kdStrings.h"

#include "kdCaseFolding.h"
#include "wpExceptions.h"
#include "wpStringUtils.h"

#include <exception>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// TStringItem

void TStringItem::SetText(const QString& text)
{
    FText = text;
}

void TStringItem::SetObject(TRefObject* object)
{
    FObject = object;
}

void TStringItem::Assign(const TStringItem& item)
{
    SetText(item.Text());
    SetObject(item.Object());
}

// ---------------------------------------------------------------------------
// TStringList

namespace {

// Compares UTF-16 code units one by one with no locale, then by length. For example, "ab" against
// "abc" matches for two units, so the shorter one gives -1.
int32_t CompareOrdinal(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = pa[i].unicode();
        const char16_t cb = pb[i].unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

const TGuid IID_IStringList = {0x5B0E6A31, 0x7C2D, 0x4E19, {0x9A, 0x4F, 0x2D, 0x61, 0xC3, 0x80, 0x17, 0xE4}};

TStringList::TStringList() : FItems(MakeRef<TList>()) {}

// Returns the IStringList base pointer, adjusted by the cast; other IIDs go to TSorter.
void* TStringList::GetInterface(const TGuid& iid)
{
    if (iid == IID_IStringList)
        return static_cast<IStringList*>(this);
    return TSorter::GetInterface(iid);
}

void TStringList::Dispose()
{
    // Clear can run item destructors, so an exception is reported as an assertion rather than
    // escaping; FItems is still dropped and TSorter::Dispose still runs.
    try {
        Clear();
    } catch (const std::exception& e) {
        ReportAssertion(std::string("TStringList.Dispose: ") + e.what(), "kdStrings", __LINE__);
    } catch (...) {
        ReportAssertion("TStringList.Dispose: unknown exception", "kdStrings", __LINE__);
    }
    FItems.reset();
    TSorter::Dispose();
}

int32_t TStringList::GetCount() const
{
    return FItems->Count();
}

int32_t TStringList::Compare(int32_t i, int32_t j) const
{
    if (i == j)
        return 0;
    const TStringItem* a = ItemAt(i);
    const TStringItem* b = ItemAt(j);
    if (a && b)
        return CompareText(a->Text(), b->Text());
    if (!a && !b)
        return 0;
    // Exactly one slot is empty here, and the empty one sorts first, so a present a gives 1.
    return a ? 1 : -1;
}

int32_t TStringList::CompareKey(const void* key, int32_t i) const
{
    // A null key counts as the empty string.
    static const QString empty;
    const QString& k = key ? *static_cast<const QString*>(key) : empty;
    const TStringItem* item = ItemAt(i);
    if (k.isEmpty())
        return item ? -1 : 0;
    if (!item)
        return 1;
    return CompareText(k, item->Text());
}

void TStringList::Exchange(int32_t i, int32_t j)
{
    FItems->Exchange(i, j);
}

TStringItem* TStringList::CreateItem()
{
    return new TStringItem;
}

bool TStringList::SameText(const QString& a, const QString& b) const
{
    return CompareText(a, b) == 0;
}

int32_t TStringList::CompareText(const QString& a, const QString& b) const
{
    // The hook overrides both modes, receives the case flag, and its result is returned unclamped.
    if (const TNameCompareProc compare = NameCompareHook())
        return compare(a, b, FCaseInsensitive);
    if (FCaseInsensitive) {
        // CompareFolded's sign is kept, but its size is reduced to -1, 0 or 1.
        const int r = CompareFolded(a, b);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    return CompareOrdinal(a, b);
}

void TStringList::SetCount(int32_t n)
{
    const int32_t count = GetCount();
    // A count that is unchanged, negative or at least TList::MaxCount is ignored silently.
    if (n == count || n < 0 || n > TList::MaxCount - 1)
        return;
    // Out of the list before they go: a release may look at the list.
    std::vector<TRefObject*> dropped;
    // Empty slots are skipped, since only present items hold a reference to release.
    for (int32_t i = n; i < count; ++i)
        if (TRefObject* item = FItems->Get(i))
            dropped.push_back(item);
    FItems->SetCount(n);
    for (TRefObject* item : dropped)
        item->Release();
}

TStringItem* TStringList::GetItem(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    TStringItem* item = ItemAt(index);
    if (!item) {
        item = CreateItem();
        // The new item's only reference now belongs to the list.
        FItems->Put(index, item);
    }
    return item;
}

QString TStringList::GetString(int32_t index) const
{
    const TStringItem* item = ItemAt(index);
    return item ? item->Text() : QString();
}

void TStringList::SetString(int32_t index, const QString& s)
{
    TStringItem* item = GetItem(index);
    if (!item)
        return;
    item->SetText(s);
    // Each call sorts the whole list, so filling n strings by index costs n sorts.
    if (FSorted)
        Sort();
}

void TStringList::Clear()
{
    FItems->Clear();
}

void TStringList::ClearObjects(bool release)
{
    if (release) {
        for (int32_t i = 0; i < GetCount(); ++i) {
            TStringItem* item = ItemAt(i);
            if (!item || !item->Object())
                continue;
            TRefObject* object = item->Object();
            // The object is detached before its release, so the item never points at an object
            // being freed.
            item->SetObject(nullptr);
            object->Release();
        }
    }
    Clear();
}

void TStringList::Assign(const TStringList& list)
{
    if (&list != this) {
        const int32_t count = list.GetCount();
        // Existing items at shared indexes are reused and overwritten; a source empty slot frees
        // ours, so the empty slots line up.
        SetCount(count);
        for (int32_t i = 0; i < count; ++i) {
            const TStringItem* theirs = list.ItemAt(i);
            if (theirs) {
                GetItem(i)->Assign(*theirs);
            } else if (TRefObject* mine = FItems->Get(i)) {
                FItems->Put(i, nullptr);
                mine->Release();
            }
        }
    }
    if (FSorted)
        Sort();
}

void TStringList::AssignFromStrings(const IStringList& source)
{
    // Self-assignment copies nothing but still re-sorts a sorted list.
    if (&source != static_cast<const IStringList*>(this)) {
        const int32_t count = source.GetCount();
        SetCount(count);
        // The GetCount check covers a count that SetCount ignored, so GetItem never returns nil
        // here.
        for (int32_t i = 0; i < count && i < GetCount(); ++i)
            GetItem(i)->SetText(source.GetString(i));
    }
    if (FSorted)
        Sort();
}

void TStringList::AddStrings(const TStringList& list)
{
    const int32_t count = list.GetCount();  // fixed first: list may be this one
    for (int32_t i = 0; i < count; ++i) {
        TStringItem* item = nullptr;
        // An empty source slot is appended as nil, which keeps it empty.
        if (const TStringItem* theirs = list.ItemAt(i)) {
            item = CreateItem();
            item->Assign(*theirs);
        }
        if (FItems->Add(item) < 0) {
            // ReleaseRef is used because item may be nil; a full list ends the copy.
            ReleaseRef(item);
            break;
        }
    }
    if (FSorted)
        Sort();
}

void TStringList::AddStringsFrom(const IStringList& source)
{
    const int32_t count = source.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TStringItem* item = CreateItem();
        item->SetText(source.GetString(i));
        if (FItems->Add(item) < 0) {
            item->Release();
            break;
        }
    }
    if (FSorted)
        Sort();
}

int32_t TStringList::Add(const QString& s)
{
    return AddObject(s, nullptr);
}

int32_t TStringList::AddObject(const QString& s, TRefObject* object)
{
    int32_t index = GetCount();
    // Find sets index to the match or the insertion point. For example, adding "b" to ["a","c"]
    // gives 1, so the order holds without a re-sort.
    if (FSorted)
        Find(s, index);
    TStringItem* item = CreateItem();
    item->SetText(s);
    item->SetObject(object);
    // On failure only the new item is released; the object keeps its references.
    if (!FItems->Insert(index, item)) {
        item->Release();
        return -1;
    }
    return index;
}

bool TStringList::Insert(int32_t index, const QString& s)
{
    if (index < 0 || index > GetCount())
        return false;
    // The slot goes in empty and GetItem creates its item at once.
    if (!FItems->Insert(index, nullptr))
        return false;
    GetItem(index)->SetText(s);
    if (FSorted)
        Sort();
    return true;
}

TRefObject* TStringList::DeleteReturningObject(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    TStringItem* item = ItemAt(index);
    FItems->Delete(index);
    if (!item)
        return nullptr;
    // The object is read before the item's release drops the list's reference.
    TRefObject* object = item->Object();
    item->Release();
    return object;
}

int32_t TStringList::IndexOf(const QString& s) const
{
    if (FSorted) {
        int32_t index;
        return Find(s, index) ? index : -1;
    }
    const int32_t count = GetCount();
    for (int32_t i = 0; i < count; ++i) {
        const TStringItem* item = ItemAt(i);
        // An empty slot matches only the empty string.
        if (item ? SameText(s, item->Text()) : s.isEmpty())
            return i;
    }
    return -1;
}

bool TStringList::Find(const QString& s, int32_t& index) const
{
    // The key is the QString's address, the form CompareKey casts back.
    return TSorter::Find(&s, index);
}

bool TStringList::FindInRange(const QString& s, int32_t lo, int32_t& index, int32_t hi) const
{
    return TSorter::FindInRange(&s, lo, index, hi);
}

TRefObject* TStringList::GetObject(int32_t index) const
{
    const TStringItem* item = ItemAt(index);
    return item ? item->Object() : nullptr;
}

void TStringList::SetObject(int32_t index, TRefObject* object)
{
    if (TStringItem* item = GetItem(index))
        item->SetObject(object);
}

void TStringList::SetSorted(bool sorted)
{
    if (sorted == FSorted)
        return;
    FSorted = sorted;
    // Switching sorting off leaves the current order as it is.
    if (sorted)
        Sort();
}

void TStringList::SetCaseInsensitive(bool caseInsensitive)
{
    if (caseInsensitive == FCaseInsensitive)
        return;
    FCaseInsensitive = caseInsensitive;
    if (FSorted)
        Sort();
}
