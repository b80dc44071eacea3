/*
 * Checks TStringList ordering, searching, editing, ownership and interface lookup against
 * expectations computed by a Python child process and against disposal counters. The counting
 * subclasses bump global counters from Dispose, so a test can see which items and attached objects
 * a list released. ListOf adds strings while the list is unsorted and turns sorting on afterwards,
 * so sorted lists built by it come from the sort pass rather than from Add. Hex and FromHex carry
 * strings to and from Python as four hex digits per UTF-16 code unit, and Strings flattens a list
 * for comparison.
 */
#include "kdCaseFolding.h"
#include "kdStrings.h"
#include "../common/TestUtils.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstdio>
#include <random>
#include <string>

namespace {

// Only the ownership test resets and reads these, so increments made by other tests do not affect
// it.
int GPayloadsDisposed = 0;
int GStringItemsDisposed = 0;

// Counts disposals of attached objects, so a test can tell whether a list released an object or
// only dropped its pointer.
class TPayload : public TRefObject {
public:
    KD_CLASS(TPayload)
    void Dispose() override
    {
        ++GPayloadsDisposed;
        TRefObject::Dispose();
    }
};

class TCountedStringItem : public TStringItem {
public:
    KD_CLASS(TCountedStringItem)
    void Dispose() override
    {
        ++GStringItemsDisposed;
        TStringItem::Dispose();
    }
};

// Overriding CreateItem makes every item this list creates a TCountedStringItem, so item disposals
// show in GStringItemsDisposed.
class TCountingStringList : public TStringList {
public:
    KD_CLASS(TCountingStringList)
    TStringItem* CreateItem() override { return new TCountedStringItem; }
};

// Reads each index through GetString; the empty-slot test shows that an empty slot comes out as an
// empty string here.
QStringList Strings(const TStringList& list)
{
    QStringList out;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        out << list.GetString(i);
    return out;
}

RefPtr<TStringList> ListOf(const QStringList& strings, bool sorted = false, bool caseInsensitive = false)
{
    // Case sensitivity is set first, so the comparison is already chosen when SetSorted orders the
    // strings.
    RefPtr<TStringList> list = MakeRef<TStringList>();
    list->SetCaseInsensitive(caseInsensitive);
    for (const QString& s : strings)
        list->Add(s);
    // Sorting is switched on only after every Add, so the adds append in input order and one sort
    // pass orders them.
    list->SetSorted(sorted);
    return list;
}

// Writes four lowercase digits per UTF-16 unit, high nibble first. For example, U+00E9 gives
// "00e9", U+1F600 gives the pair "d83dde00", and a lone surrogate is written like any other unit.
std::string Hex(const QString& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (QChar c : s)
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[(c.unicode() >> shift) & 0xF];
    return out;
}

// Reverses Hex. A trailing group shorter than four digits is ignored, and std::stoul throws if a
// group is not hex.
QString FromHex(const std::string& hex)
{
    QString out;
    for (size_t i = 0; i + 4 <= hex.size(); i += 4)
        out += QChar(char16_t(std::stoul(hex.substr(i, 4), nullptr, 16)));
    return out;
}

// Python's order of the same strings by their UTF-16 code units.
QStringList PythonOrdinalOrder(const QStringList& strings)
{
    QByteArray input;
    for (const QString& s : strings)
        input += 'h' + QByteArray::fromStdString(Hex(s)) + '\n';  // "h" keeps the empty string
    // Decoding with surrogatepass keeps lone surrogates. Sorting the big-endian UTF-16 bytes
    // compares code unit by code unit, high byte first, which is the order this test expects from
    // the list.
    const QByteArray out = testutil::RunPython(
        "import sys\n"
        "xs = [bytes.fromhex(h[1:]).decode('utf-16-be', 'surrogatepass') for h in sys.stdin.read().split()]\n"
        "for s in sorted(xs, key=lambda s: s.encode('utf-16-be', 'surrogatepass')):\n"
        "    print('x' + s.encode('utf-16-be', 'surrogatepass').hex())\n",
        input);
    // Only lines that start with 'x' are taken, so a failed Python run yields a shorter list,
    // which the size check on the caller's side catches.
    QStringList result;
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith('x'))
            result << FromHex(line.mid(1).toStdString());
    return result;
}

} // namespace

// Code-unit order puts surrogate pairs (U+10000 and up) before U+E000..U+FFFF,
// unlike code-point order.
TEST(TStringList, OrdinalOrderMatchesPythonUtf16Order)
{
    // Covers the empty string, a lone high surrogate, an embedded NUL, and pairs set against units
    // in U+E000..U+FFFF.
    const QStringList strings = {
        QString(), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("ab"), QStringLiteral("b"),
        QStringLiteral("Z"), QStringLiteral("\u00e9"), QStringLiteral("\u0416"), QStringLiteral("\u0436"),
        QStringLiteral("\uE000"), QStringLiteral("\uF900"), QStringLiteral("\uFFFD"), QStringLiteral("\uFFFF"),
        QStringLiteral("\U0001F600"), QStringLiteral("\U00010000"), QStringLiteral("\U0010FFFF"),
        QStringLiteral("a\U0001F600"), QStringLiteral("a\uE000"), QStringLiteral("a\uFFFF"),
        QString(QChar(0xD800)), QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("a\u00e9"),
        QStringLiteral("\u0416\u0436"), QStringLiteral("\U0001F600a"),
    };
    const QStringList want = PythonOrdinalOrder(strings);
    ASSERT_EQ(want.size(), strings.size()) << "python3 did not run";

    // Through the binary search of Add and through the quicksort.
    RefPtr<TStringList> viaAdd = ListOf({}, true);
    // The list is already sorted, so each Add places its string by searching.
    for (const QString& s : strings)
        viaAdd->Add(s);
    RefPtr<TStringList> viaSort = ListOf(strings, true);
    EXPECT_EQ(Strings(*viaAdd), want);
    EXPECT_EQ(Strings(*viaSort), want);
}

TEST(TStringList, CaseInsensitiveFindFoldsAndTogglingResorts)
{
    const QStringList strings = {"b", "A", "\u00c4bc", "a", "B", "\u00e4bc", "c", "\u00e4BD"};
    // The list is built case-insensitive and sorted; the stored form is lowercase "äbc" and
    // uppercase "B".
    RefPtr<TStringList> list = ListOf({"x", "\u00e4bc", "y", "B"}, true, true);
    int32_t index = -1;
    // The uppercase key with Ä finds the stored lowercase string, and index receives its position.
    EXPECT_TRUE(list->Find(QStringLiteral("\u00c4BC"), index));
    EXPECT_EQ(list->GetString(index), QStringLiteral("\u00e4bc"));
    // Only "B" is stored, so both spellings resolving to the same index shows the lookup is
    // folded.
    EXPECT_EQ(list->IndexOf(QStringLiteral("b")), list->IndexOf(QStringLiteral("B")));
    // Switching back to case-sensitive re-sorts ordinally, and after that "b" no longer matches
    // "B".
    list->SetCaseInsensitive(false);
    EXPECT_FALSE(list->Find(QStringLiteral("\u00c4BC"), index));
    EXPECT_EQ(list->IndexOf(QStringLiteral("b")), -1);

    // Each switch re-sorts under the new comparison, and every string is
    // found again.
    list = ListOf(strings, true);
    // Going true, false, true checks the switch in both directions, starting from an ordinally
    // sorted list.
    for (bool insensitive : {true, false, true}) {
        list->SetCaseInsensitive(insensitive);
        for (int32_t i = 1; i < list->GetCount(); ++i) {
            const QString a = list->GetString(i - 1), b = list->GetString(i);
            // Each neighbouring pair must be non-decreasing under whichever comparison is active
            // at that moment.
            EXPECT_LE(insensitive ? CompareFolded(a, b) : QString::compare(a, b), 0)
                << a.toStdString() << " before " << b.toStdString();
        }
        for (const QString& s : strings)
            EXPECT_TRUE(list->Find(s, index)) << s.toStdString();
    }
}

TEST(TStringList, SortedAddPutsANewEqualStringBeforeTheMatchFound)
{
    TPayload tag;
    RefPtr<TStringList> list = ListOf({"a", "b", "c"}, true);
    // The new "b" is inserted at 1, ahead of the existing "b", so the tag sits at 1 and the older
    // "b" at 2 has no object.
    EXPECT_EQ(list->AddObject(QStringLiteral("b"), &tag), 1);
    EXPECT_EQ(Strings(*list), (QStringList{"a", "b", "b", "c"}));
    EXPECT_EQ(list->GetObject(1), &tag);
    EXPECT_EQ(list->GetObject(2), nullptr);

    // Random adds with many duplicates: the list stays ordered and the
    // returned index holds the new string.
    std::mt19937 rng(5);
    list = ListOf({}, true);
    QStringList all;
    for (int n = 0; n < 500; ++n) {
        const QString s = QString::number(rng() % 30);
        const int32_t index = list->Add(s);
        all << s;
        ASSERT_EQ(list->GetString(index), s);
    }
    // The reference order is ordinal, so "10" comes before "2".
    std::sort(all.begin(), all.end(), [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
    EXPECT_EQ(Strings(*list), all);
}

TEST(TStringList, EmptySlotsAndTheEmptyString)
{
    // Unsorted: an empty slot answers for the empty string only.
    RefPtr<TStringList> list = MakeRef<TStringList>();
    // SetCount creates four empty slots. Slot 1 is never set and stays empty, while slot 2 holds a
    // present empty string.
    list->SetCount(4);
    list->SetString(0, QStringLiteral("b"));
    list->SetString(2, QString());
    list->SetString(3, QStringLiteral("a"));
    // The empty key matches the empty slot at 1, not the stored empty string at 2.
    EXPECT_EQ(list->IndexOf(QString()), 1);
    EXPECT_EQ(list->IndexOf(QStringLiteral("a")), 3);
    EXPECT_EQ(list->GetObject(1), nullptr);
    EXPECT_EQ(list->GetItem(4), nullptr);
    EXPECT_EQ(list->GetItem(-1), nullptr);

    // Sorted: the empty slot first, then the present empty string.
    list->SetSorted(true);
    EXPECT_EQ(Strings(*list), (QStringList{"", "", "a", "b"}));
    // An empty slot sorts before a present empty string, in both argument orders.
    EXPECT_EQ(list->Compare(0, 1), -1);
    EXPECT_EQ(list->Compare(1, 0), 1);
    int32_t index = -1;
    EXPECT_TRUE(list->Find(QString(), index));
    EXPECT_EQ(index, 0);

    // Without an empty slot the empty key lies before every present item,
    // the stored empty string included, so it is not found.
    list = ListOf({"", "a"}, true);
    // On a miss, index receives the insertion point, here 0.
    EXPECT_FALSE(list->Find(QString(), index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(list->IndexOf(QString()), -1);

    // GetItem fills an empty slot.
    list = MakeRef<TStringList>();
    list->SetCount(1);
    // GetItem creates an item in the empty slot, and a second call returns that same item.
    TStringItem* item = list->GetItem(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(list->GetItem(0), item);
}

TEST(TStringList, EditsOfASortedListKeepItSorted)
{
    RefPtr<TStringList> list = ListOf({"a", "b", "c"}, true);
    // Editing a string in a sorted list moves it into order: "z" leaves slot 0 and goes to the
    // end.
    list->SetString(0, QStringLiteral("z"));
    EXPECT_EQ(Strings(*list), (QStringList{"b", "c", "z"}));

    // Positions outside 0..count are refused. Inside that range a sorted list places the string by
    // order, so "y" asked for at 0 lands before "z", and "a" asked for at 4 lands first.
    EXPECT_FALSE(list->Insert(-1, QStringLiteral("q")));
    EXPECT_FALSE(list->Insert(4, QStringLiteral("q")));
    EXPECT_TRUE(list->Insert(0, QStringLiteral("y")));
    EXPECT_TRUE(list->Insert(4, QStringLiteral("a")));
    EXPECT_EQ(Strings(*list), (QStringList{"a", "b", "c", "y", "z"}));

    list->SetSorted(false);
    EXPECT_TRUE(list->Insert(0, QStringLiteral("m")));
    // Unsorted again, Add appends at the end, here index 6.
    EXPECT_EQ(list->Add(QStringLiteral("b")), 6);
    EXPECT_EQ(Strings(*list), (QStringList{"m", "a", "b", "c", "y", "z", "b"}));
    // IndexOf reports the first match, not the later duplicate.
    EXPECT_EQ(list->IndexOf(QStringLiteral("b")), 2);
}

TEST(TStringList, ItemsAreOwnedAndObjectsBorrowed)
{
    GPayloadsDisposed = 0;
    GStringItemsDisposed = 0;
    RefPtr<TStringList> list = MakeRef<TCountingStringList>();
    std::vector<TPayload*> objects;
    for (int i = 0; i < 5; ++i) {
        // The payloads are heap-allocated; the list never frees them, and the test releases them
        // at the end.
        objects.push_back(new TPayload);
        list->AddObject(QString::number(i), objects.back());
    }

    list->SetCount(3);  // drops items 3 and 4, not their objects
    EXPECT_EQ(GStringItemsDisposed, 2);
    EXPECT_EQ(GPayloadsDisposed, 0);
    // Delete hands back the detached object and disposes only the item.
    EXPECT_EQ(list->Delete(1), objects[1]);
    EXPECT_EQ(GStringItemsDisposed, 3);
    EXPECT_EQ(list->Delete(7), nullptr);
    // Growing the count back to 3 leaves an empty slot at 2. Deleting that slot disposes nothing,
    // which is why the later count is 5: only items "0" and "2" remain to be disposed.
    list->SetCount(3);  // an empty slot at 2
    EXPECT_EQ(list->Delete(2), nullptr);

    list->ClearObjects(false);
    EXPECT_EQ(GStringItemsDisposed, 5);
    EXPECT_EQ(GPayloadsDisposed, 0);

    // ClearObjects(true) releases each attached object exactly once.
    list->AddObject(QStringLiteral("x"), objects[0]);
    list->AddObject(QStringLiteral("y"), objects[1]);
    list->Add(QStringLiteral("z"));
    // The extra reference keeps objects[0] alive when it is released, while objects[1] drops to
    // zero and is disposed. That gives one payload disposal, and items x, y, z raise the item
    // count from 5 to 8.
    objects[0]->AddRef();
    list->ClearObjects(true);
    EXPECT_EQ(GStringItemsDisposed, 8);
    EXPECT_EQ(GPayloadsDisposed, 1);
    EXPECT_EQ(objects[0]->RefCount(), 1);
    EXPECT_EQ(list->GetCount(), 0);

    // Freeing the list frees its items only.
    list->AddObject(QStringLiteral("w"), objects[2]);
    list.reset();
    EXPECT_EQ(GStringItemsDisposed, 9);
    // objects[1] is already gone; releasing the other four brings the payload disposals to all
    // five.
    for (TPayload* o : {objects[0], objects[2], objects[3], objects[4]})
        o->Release();
    EXPECT_EQ(GPayloadsDisposed, 5);
}

TEST(TStringList, AssignAndAddStringsCopyTextsObjectsAndEmptySlots)
{
    // The payloads live on the stack and are only borrowed by the lists, so nothing releases them.
    TPayload p, q;
    RefPtr<TStringList> source = MakeRef<TStringList>();
    source->AddObject(QStringLiteral("y"), &p);
    source->SetCount(2);  // empty slot
    source->AddObject(QStringLiteral("x"), &q);

    RefPtr<TStringList> copy = ListOf({"old", "older", "oldest", "more"});
    // Assign replaces all four old entries with the source's three.
    copy->Assign(*source);
    EXPECT_EQ(Strings(*copy), (QStringList{"y", "", "x"}));
    EXPECT_EQ(copy->GetObject(0), &p);
    EXPECT_EQ(copy->GetObject(2), &q);
    EXPECT_EQ(copy->Compare(1, 2), -1);  // still an empty slot, not an empty string

    RefPtr<TStringList> sorted = ListOf({"b"}, true);
    // The empty slot sorts first, and each object travels with its string.
    sorted->AddStrings(*source);
    EXPECT_EQ(Strings(*sorted), (QStringList{"", "b", "x", "y"}));
    EXPECT_EQ(sorted->GetObject(2), &q);

    // Through the string-list interface: texts only.
    RefPtr<TStringList> fromIntf = ListOf({"keep"});
    TPayload r;
    fromIntf->SetObject(0, &r);
    const IStringList& intf = *source;
    // Only the texts are copied; the object already at slot 0 stays attached, and slot 2 gets
    // none.
    fromIntf->AssignFromStrings(intf);
    EXPECT_EQ(Strings(*fromIntf), (QStringList{"y", "", "x"}));
    EXPECT_EQ(fromIntf->GetObject(0), &r);
    EXPECT_EQ(fromIntf->GetObject(2), nullptr);
    fromIntf->AddStringsFrom(intf);
    EXPECT_EQ(fromIntf->GetCount(), 6);

    // Adding a list to itself doubles it once.
    source->AddStrings(*source);
    EXPECT_EQ(Strings(*source), (QStringList{"y", "", "x", "y", "", "x"}));

    // The interface's own operations reach the list.
    IStringList& self = *copy;
    // By now source holds six entries after doubling itself, hence the count of 6.
    self.Assign(intf);
    EXPECT_EQ(self.GetCount(), 6);
    self.Clear();
    EXPECT_EQ(self.Add(QStringLiteral("k")), 0);
    EXPECT_TRUE(self.Insert(0, QStringLiteral("j")));
    self.SetString(1, QStringLiteral("l"));
    EXPECT_EQ(self.GetString(1), QStringLiteral("l"));
    // No object was attached to "j", so Delete returns null.
    EXPECT_EQ(self.Delete(0), nullptr);
    self.SetCount(0);
    EXPECT_EQ(copy->GetCount(), 0);
}

// Code that knows only the root object asks it for the string-list
// interface and works through what it gets.
TEST(TStringList, QueryInterfaceAnswersFromTheClassTable)
{
    RefPtr<TStringList> list = MakeRef<TStringList>();
    list->Add(QStringLiteral("b"));
    TRefObject* root = list.get();

    void* found = nullptr;
    ASSERT_EQ(root->QueryInterface(IID_IStringList, &found), S_OK);
    IStringList* strings = static_cast<IStringList*>(found);
    // The pointer handed back must be the list's own IStringList subobject, not the root pointer.
    ASSERT_EQ(strings, static_cast<IStringList*>(list.get()));
    strings->Add(QStringLiteral("a"));
    EXPECT_EQ(list->GetCount(), 2);

    found = nullptr;
    EXPECT_EQ(root->QueryInterface(IID_IInterface, &found), S_OK);
    EXPECT_EQ(found, root);

    auto plain = MakeRef<TPayload>();
    // found is preset to a non-null value to show that a failed query clears it.
    found = root;
    EXPECT_EQ(plain->QueryInterface(IID_IStringList, &found), E_NOINTERFACE);
    EXPECT_EQ(found, nullptr);
    // An arbitrary GUID that no class table lists.
    const TGuid other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(list->QueryInterface(other, &found), E_NOINTERFACE);
    EXPECT_EQ(found, nullptr);
    // Without an out-pointer, the query fails even for a supported interface.
    EXPECT_EQ(list->QueryInterface(IID_IStringList, nullptr), E_NOINTERFACE);
}
