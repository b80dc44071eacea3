#pragma once
// TStringList: a list of wide strings, each with an optional attached object,
// kept in insertion order or sorted (ordinal by UTF-16 code unit, or by case
// folding).
//
// Ownership: the list owns its TStringItem entries (one reference each). An
// attached object is borrowed: the list never releases it, except
// ClearObjects(true), which releases one reference per attached object.
//
// A slot may be empty (nil item) after SetCount grew the list; an empty slot
// reads as the empty string and sorts before every present item.

#include "kdSort.h"
#include "kdLists.h"

#include <QString>

#include <cstdint>

class TStringItem : public TRefObject {
public:
    KD_CLASS(TStringItem)

    TStringItem() = default;

    const QString& Text() const { return FText; }
    TRefObject* Object() const { return FObject; }

    virtual void SetText(const QString& text);
    // Not owned: no reference is taken or dropped.
    virtual void SetObject(TRefObject* object);
    // Copies the text and the object pointer.
    virtual void Assign(const TStringItem& item);

protected:
    ~TStringItem() override = default;

private:
    QString FText;
    TRefObject* FObject = nullptr;
};

// What other code needs of a string list: its count and its strings. It has
// no reference count of its own: hold the implementing object, not this.
// QueryInterface finds it by IID_IStringList.
extern const TGuid IID_IStringList;
class IStringList {
public:
    virtual int32_t GetCount() const = 0;
    virtual void SetCount(int32_t n) = 0;
    virtual void Clear() = 0;
    virtual int32_t Add(const QString& s) = 0;
    virtual bool Insert(int32_t index, const QString& s) = 0;
    virtual TRefObject* Delete(int32_t index) = 0;
    // Takes the strings of another list (texts only).
    virtual void Assign(const IStringList& source) = 0;
    virtual QString GetString(int32_t index) const = 0;
    virtual void SetString(int32_t index, const QString& s) = 0;

protected:
    ~IStringList() = default;
};

class TStringList : public TSorter, public IStringList {
public:
    KD_CLASS(TStringList)

    // Unsorted, case-sensitive, empty.
    TStringList();

    void Dispose() override;

    // TSorter. The key of CompareKey is a const QString*.
    int32_t GetCount() const override;
    // Present items by CompareText; empty slots before present items.
    int32_t Compare(int32_t i, int32_t j) const override;
    // An empty key lies before every present item, even one whose text is
    // empty (so a sorted list never finds the empty string in a present
    // item), and matches an empty slot; a present key lies after an empty
    // slot; otherwise CompareText.
    int32_t CompareKey(const void* key, int32_t i) const override;
    // An index out of range is an assertion.
    void Exchange(int32_t i, int32_t j) override;

    // A new, empty item; descendants return their own item class.
    virtual TStringItem* CreateItem();
    virtual bool SameText(const QString& a, const QString& b) const;
    // Case-insensitive: folded comparison; otherwise ordinal by UTF-16 code
    // unit. -1, 0 or 1.
    virtual int32_t CompareText(const QString& a, const QString& b) const;

    // A shrink frees the dropped items (their objects untouched); a growth
    // adds empty slots at the end. Does not re-sort, so on a sorted list the
    // new empty slots break the order until they are filled.
    void SetCount(int32_t n) override;
    // The item at i, created when the slot is empty; nil out of range.
    virtual TStringItem* GetItem(int32_t index);
    // The empty string for an empty slot or an index out of range.
    QString GetString(int32_t index) const override;
    // Sets the text of item i (created when empty) and, on a sorted list,
    // re-sorts the whole list: afterwards the string may stand at another
    // index, so a caller filling a sorted list by index must not rely on it.
    void SetString(int32_t index, const QString& s) override;
    // Frees every item; attached objects untouched.
    void Clear() override;
    // With release, every attached object is detached and released first;
    // then Clear.
    virtual void ClearObjects(bool release);
    // Copies count, texts, object pointers and empty slots; re-sorts when sorted.
    virtual void Assign(const TStringList& list);
    // The interface's Assign: AssignFromStrings.
    void Assign(const IStringList& source) override { AssignFromStrings(source); }
    // Texts only (objects of reused items stay); re-sorts when sorted.
    virtual void AssignFromStrings(const IStringList& source);
    // Appends copies as Assign does; re-sorts when sorted.
    virtual void AddStrings(const TStringList& list);
    // Appends the texts; re-sorts when sorted.
    virtual void AddStringsFrom(const IStringList& source);
    int32_t Add(const QString& s) override;
    // Sorted: at the position Find gives (an equal string goes before the
    // match found); unsorted: at the end. The index, or -1 when the list is full.
    virtual int32_t AddObject(const QString& s, TRefObject* object);
    // An item with the text at index (0..count, else false); re-sorts when sorted.
    bool Insert(int32_t index, const QString& s) override;
    TRefObject* Delete(int32_t index) override { return DeleteReturningObject(index); }
    // Removes and frees the item; its object back (nil for an empty slot or
    // an index out of range).
    virtual TRefObject* DeleteReturningObject(int32_t index);
    // Sorted: Find; unsorted: first match (an empty slot matches only the
    // empty string). -1 when absent.
    virtual int32_t IndexOf(const QString& s) const;
    // Binary search of a sorted list: match or insertion point. These hide
    // TSorter's Find(const void*, ...) on purpose: with it in view, a string
    // literal would convert to const void* rather than to QString.
    virtual bool Find(const QString& s, int32_t& index) const;
    virtual bool FindInRange(const QString& s, int32_t lo, int32_t& index, int32_t hi) const;

    TRefObject* GetObject(int32_t index) const;
    // Sets the object of item i (created when empty); ignored out of range.
    void SetObject(int32_t index, TRefObject* object);

    bool Sorted() const { return FSorted; }
    bool CaseInsensitive() const { return FCaseInsensitive; }
    // Sorts at once when switched on; nothing when unchanged.
    void SetSorted(bool sorted);
    // Re-sorts a sorted list; nothing when unchanged.
    void SetCaseInsensitive(bool caseInsensitive);

protected:
    ~TStringList() override = default;
    void* GetInterface(const TGuid& iid) override;

private:
    TStringItem* ItemAt(int32_t index) const { return static_cast<TStringItem*>(FItems->Get(index)); }

    RefPtr<TList> FItems;  // of TStringItem, one reference each
    bool FCaseInsensitive = false;
    bool FSorted = false;
};
