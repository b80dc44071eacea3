/*
 * Tests the item tree that TArchive keeps apart from any file format: items added by path, implied
 * parent folders, case-insensitive lookup, marks that spread through folders, and the refusals of
 * ForcePath. TPlainArchive fills the abstract members with no stream or file name. Its
 * ReadDirectory, Extract and Update only call RequireCallBack, which throws EArchiveError when no
 * callback is set. ErrorOf turns that error into its text, and Paths lists the tree for
 * comparison.
 */
#include "kdArchive.h"

#include <gtest/gtest.h>

namespace {

// The tree without a format.
class TPlainArchive : public TArchive {
public:
    KD_CLASS(TPlainArchive)
    RefPtr<TStream> GetStream() override { return nullptr; }
    void SetStream(RefPtr<TStream>) override {}
    QString GetFileName() override { return QString(); }
    void SetFileName(const QString&) override {}
    void ReadDirectory() override { RequireCallBack(); }
    void Extract() override { RequireCallBack(); }
    void Update(int) override { RequireCallBack(); }
};

// Only EArchiveError is caught; any other exception leaves the call and fails the test.
std::string ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EArchiveError& e) {
        return e.what();
    }
    return "<no error>";
}

QStringList Paths(const TArchive& a)
{
    QStringList out;
    // AllItems walks depth-first, each folder followed by its contents, and folders get a trailing
    // slash here so they can be told from files.
    for (TArchItem* item : a.AllItems())
        out << item->FullPath() + (item->IsFolder() ? "/" : "");
    return out;
}

} // namespace

TEST(ArchiveTree, PathsFoldersAndCaseInsensitiveLookup)
{
    RefPtr<TPlainArchive> a = MakeRef<TPlainArchive>();
    TArchItem* debt = a->AddItem("Debt/debt0", 10);
    a->AddItem("rashod", 5);
    // A name ending in a slash adds a folder; its parent Debt already exists from the line above.
    a->AddItem("Debt/Sub/", -1);
    a->AddItem("Долги/файл", 1);
    // Debt/ and Долги/ were never added by themselves; AddItem made them for the paths beneath
    // them.
    EXPECT_EQ(Paths(*a), QStringList({"Debt/", "Debt/debt0", "Debt/Sub/", "rashod", "Долги/", "Долги/файл"}));
    EXPECT_EQ(debt->FullPath(), "Debt/debt0");
    EXPECT_EQ(debt->Name(), "debt0");
    EXPECT_TRUE(debt->HasMark(amAdd));
    EXPECT_TRUE(debt->Attributes() & aiNew);
    EXPECT_EQ(debt->SourceSize(), 10);
    EXPECT_EQ(a->FindItem("DEBT/DEBT0"), debt);
    EXPECT_EQ(a->FindItem("долги/ФАЙЛ"), a->FindItem("Долги/файл"));
    EXPECT_EQ(a->FindItem("Debt/missing"), nullptr);
    // The same name in another case is the same item.
    EXPECT_EQ(a->AddItem("debt/DEBT0", 11), debt);
    // The repeated add keeps the existing item and takes the new size.
    EXPECT_EQ(debt->SourceSize(), 11);
    TArchItem* folder = a->FindItem("Debt");
    ASSERT_TRUE(folder && folder->IsFolder());
    EXPECT_EQ(folder->ChildFolderCount(), 1);
    EXPECT_EQ(folder->ChildFolder(0)->Name(), "Sub");
    // ChildCount counts both files and folders, so debt0 and Sub make 2; index 2 is past the end
    // and gives nullptr.
    EXPECT_EQ(folder->ChildCount(), 2);
    EXPECT_EQ(folder->Child(2), nullptr);
    EXPECT_EQ(debt->Parent(), folder);
}

TEST(ArchiveTree, ForcePathRefusalsKeepTheirTexts)
{
    RefPtr<TPlainArchive> a = MakeRef<TPlainArchive>();
    a->AddItem("a/b", 1);
    a->FindItem("a")->MarkForDeletion();
    // A folder marked for deletion takes no new items below it.
    EXPECT_EQ(ErrorOf([&] { a->AddItem("a/c", 1); }), "cannot add the item to \"a folder  being deleted");
    // The second call differs only in case, so fmCreateNew finds x/y already there.
    EXPECT_EQ(ErrorOf([&] { a->ForcePath("x/y", TArchive::fmCreateNew); a->ForcePath("X/Y", TArchive::fmCreateNew); }),
              "\"X/Y\" is already exsits, delete it first");
    // The call above made x/y as a leaf, so no path can be forced through it.
    EXPECT_EQ(ErrorOf([&] { a->ForcePath("x/y/z", TArchive::fmCreate); }), "\"x/y\" is not a folder");
    // fmCreate refuses the existing x as well, even though x is a folder.
    EXPECT_EQ(ErrorOf([&] { a->ForcePath("x", TArchive::fmCreate); }), "\"x\" is already exsits, delete it first");
    for (const char* bad : {"", "/abs", "a//b", "/"})
        EXPECT_EQ(ErrorOf([&] { a->AddItem(bad, 1); }).rfind("Invalid item name", 0), 0u) << bad;
}

TEST(ArchiveTree, MarksSpreadThroughFoldersAndDeletedItemsGo)
{
    RefPtr<TPlainArchive> a = MakeRef<TPlainArchive>();
    a->AddItem("a/b/c", 1);
    a->AddItem("a/d", 1);
    a->AddItem("e", 1);
    a->MarkForExtraction();
    for (TArchItem* item : a->AllItems())
        EXPECT_TRUE(item->HasMark(amExtract)) << item->FullPath().toStdString();
    // Clearing a mark on a folder clears it from everything below the folder, and e keeps its
    // mark.
    a->FindItem("a")->ClearMark(amExtract);
    EXPECT_FALSE(a->FindItem("a/b/c")->HasMark(amExtract));
    EXPECT_TRUE(a->FindItem("e")->HasMark(amExtract));

    a->FindItem("a/b")->MarkForDeletion();
    EXPECT_TRUE(a->FindItem("a/b/c")->HasMark(amDelete));
    // The deletion mark spreads down to c and takes away its add mark.
    EXPECT_FALSE(a->FindItem("a/b/c")->HasMark(amAdd));
    a->FindItem("a/b/c")->MarkForAdding(3);  // adding again lifts the deletion
    EXPECT_FALSE(a->FindItem("a/b/c")->HasMark(amDelete));
    a->FindItem("a/b")->MarkForDeletion();
    // a/b goes together with its child c; a stays because d is not marked.
    a->RemoveDeletedRecursive();
    EXPECT_EQ(Paths(*a), QStringList({"a/", "a/d", "e"}));
    a->Close();
    // Close empties the tree, so lookups find nothing afterwards.
    EXPECT_TRUE(a->AllItems().empty());
    EXPECT_EQ(a->FindItem("e"), nullptr);
}

TEST(ArchiveCallBack, DefaultsAndRequiredCallBack)
{
    RefPtr<TPlainArchive> a = MakeRef<TPlainArchive>();
    EXPECT_EQ(ErrorOf([&] { a->ReadDirectory(); }), "CallBack must be assigned to perform the operation");
    EXPECT_EQ(ErrorOf([&] { a->Extract(); }), "CallBack must be assigned to perform the operation");
    EXPECT_EQ(ErrorOf([&] { a->Update(3); }), "CallBack must be assigned to perform the operation");

    RefPtr<TDefaultCallBack> cb = MakeRef<TDefaultCallBack>();
    EXPECT_TRUE(cb->RequestText(nullptr, atrPassword).isEmpty());
    EXPECT_FALSE(cb->Aborted());
    cb->ExtractError(nullptr, "x");
    // With no handler set, an extraction error aborts the operation.
    EXPECT_TRUE(cb->Aborted());
    cb->SetAborted(false);
    QString seen;
    cb->OnUpdateError = [&](TArchItem*, const QString& text) { seen = text; };
    cb->OnRequestText = [](TArchItem*, TArchiveTextRequest, QString& text) { text = "secret"; };
    cb->UpdateError(nullptr, "bad");
    // With OnUpdateError set, the handler receives the text and nothing is aborted.
    EXPECT_FALSE(cb->Aborted());
    EXPECT_EQ(seen, "bad");
    EXPECT_EQ(cb->RequestText(nullptr, atrPassword), "secret");

    std::vector<int64_t> seenPositions;
    cb->TotalProgress().SetOnChange([&](TArchiveProgress& p) { seenPositions.push_back(p.Position()); });
    cb->TotalProgress().SetMaximum(10);
    cb->TotalProgress().SetPosition(4);
    cb->TotalProgress().Complete();
    // SetMaximum reports position 0, SetPosition reports 4, and Complete moves the position to the
    // maximum of 10.
    EXPECT_EQ(seenPositions, (std::vector<int64_t>{0, 4, 10}));
}
