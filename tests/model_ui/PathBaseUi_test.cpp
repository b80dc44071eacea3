// Choosing the database folder through the folder dialog: a cancel moves
// and asks nothing; a chosen folder goes to the move with its question.

#include "ModelUiFixture.h"
#include "PathBaseUi.h"
#include "PathBaseUnit.h"
#include "SaveLoadBase.h"

#include "../common/TestUtils.h"

#include "uiFileDialogSeam.h"

#include <QDir>
#include <QTemporaryDir>

using namespace modeltest;

namespace {

class TChooseFolderTest : public TUiStateTest {
protected:
    TChooseFolderTest() : FTmp("TMPDIR", FDir.path()), FXdg("XDG_DATA_HOME", FDir.path() + QStringLiteral("/xdg"))
    {
        SaveLoadBase_Initialize();
        My().DataRoot = PathBase().DefaultDataRoot();
        My().BaseName = QStringLiteral("Base1");
        PathBase().BaseFolderOf(My().DataRoot, My().BaseName, My().BaseFolder);
        My().Administrator = true;  // the bases move for administrators only
        SetupTableView(My().UserView, TagUser);
        SaveLoadBase().LoadDatabase();
        FMessages.Take();
    }
    ~TChooseFolderTest() override { SaveLoadBase_Finalize(); }

    QString Target() const { return FDir.path() + QStringLiteral("/elsewhere"); }

    QTemporaryDir FDir;
    testutil::TEnvGuard FTmp;
    testutil::TEnvGuard FXdg;
};

TEST_F(TChooseFolderTest, ChoosingAFolderMovesTheDatabasesThere)
{
    const QString oldRoot = My().DataRoot;
    {
        TScriptedFileDialog dialogs;
        dialogs.Cancel();
        EXPECT_FALSE(ChooseDatabaseFolder());
        ASSERT_EQ(dialogs.Records().size(), 1u);
        EXPECT_EQ(dialogs.Records()[0].Request.Mode, TFileDialogMode::Folder);
    }
    EXPECT_TRUE(FMessages.Take().isEmpty()) << "a cancelled dialog asks nothing";
    EXPECT_EQ(My().DataRoot, oldRoot);
    {
        // A folder chooser gives existing folders only: anything else is a cancel.
        TScriptedFileDialog dialogs;
        dialogs.Choose(Target());
        EXPECT_FALSE(ChooseDatabaseFolder());
    }
    EXPECT_TRUE(FMessages.Take().isEmpty()) << "no folder, no question";
    EXPECT_EQ(My().DataRoot, oldRoot);
    ASSERT_TRUE(QDir().mkpath(Target()));
    {
        TScriptedFileDialog dialogs;
        ASSERT_TRUE(QDir().mkpath(Target()));  // a folder dialog gives existing folders only
        dialogs.Choose(Target());
        FMessages.Answer(true);
        FMessages.Answer(false);
        EXPECT_TRUE(ChooseDatabaseFolder());
    }
    EXPECT_EQ(FMessages.Take().first(),
              "confirm: Ваши базы будут храниться в папке\n\"" + Target() + "/BASE\"\nПодтверждаете?");
    EXPECT_EQ(My().DataRoot, Target());
}

} // namespace
