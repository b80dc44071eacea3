/*
 * Checks that, once installed, the model's Confirm and ShowError reach the scripted message box,
 * which records each call. A confirmation's default button follows Confirm's second argument,
 * which defaults to yes. An error keeps its text.
 */
#include "ModelMessagesUi.h"
#include "uiSeams.h"

#include <gtest/gtest.h>

TEST(ModelMessagesUi, BookkeepingMessagesReachTheMessageBox)
{
    TScriptedMessageBox box;
    InstallModelMessagesUi();
    box.AnswerNo();
    EXPECT_FALSE(ModelMessages().Confirm(QStringLiteral("Удалить строку?"), false));
    EXPECT_TRUE(ModelMessages().Confirm(QStringLiteral("Выйти из программы?")));  // unscripted: the default
    ModelMessages().ShowError(QStringLiteral("Таблица повреждена!"));
    RemoveModelMessagesUi();

    ASSERT_EQ(box.Records().size(), 3u);
    EXPECT_EQ(box.Records()[0].Kind, mtConfirmation);
    EXPECT_EQ(box.Records()[0].DefaultButton, mbNo);
    EXPECT_EQ(box.Records()[1].DefaultButton, mbYes);
    EXPECT_EQ(box.Records()[2].Kind, mtError);
    EXPECT_EQ(box.Records()[2].Text, QStringLiteral("Таблица повреждена!"));
}
