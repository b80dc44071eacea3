// The message-box and beep seams: scripted answers, records, the flags of the plain box.
#include "MessageBoxUnit.h"
#include "uiSeams.h"

#include "UiTestUtils.h"

namespace {
class UiSeamsTest : public uitest::UiUnitsTest {};
}

TEST_F(UiSeamsTest, EntryPointsReachTheSeamWithKindButtonsAndDefault)
{
    TMessageBoxClass* box = MessageBoxClass();
    ASSERT_NE(box, nullptr);
    // The script lives to the end of the test, so every box below, scripted or not, is recorded.
    TScriptedMessageBox script;
    box->ShowInfo(QStringLiteral("info"));
    box->ShowError(QStringLiteral("error"), mbOK);
    // Three answers queued for the three questions that follow; the info and error boxes above ran
    // while the queue was still empty.
    script.AnswerYes();
    script.AnswerNo();
    script.Answer(mrCancel);  // the close box
    EXPECT_TRUE(box->Confirm(QStringLiteral("yes?")));
    // The explicit mbNo becomes the recorded default button.
    EXPECT_FALSE(box->Confirm(QStringLiteral("no?"), mbNo));
    // ConfirmLines takes the queued mrCancel, which counts as not confirmed, so it returns false.
    EXPECT_FALSE(box->ConfirmLines({QStringLiteral("a"), QStringLiteral("b")}));
    box->ShowInfoLines({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    box->ShowErrorLines({QStringLiteral("x")});

    // One row per box in call order; buttons is the button set and answer the modal result
    // recorded for that box.
    struct Expected {
        int kind;
        const char* text;
        TMsgDlgButtons buttons;
        int defaultButton;
        int answer;
    } expected[] = {
        {mtInformation, "info", 4, mbYes, mrOk},  // unscripted: the first button answers
        {mtError, "error", 4, mbOK, mrOk},
        {mtConfirmation, "yes?", 3, mbYes, mrYes},
        {mtConfirmation, "no?", 3, mbNo, mrNo},
        {mtConfirmation, "a\r\nb", 3, mbYes, mrCancel},
        {mtInformation, "1\r\n2\r\n3", 4, mbYes, mrOk},
        {mtError, "x", 4, mbYes, mrOk},
    };
    ASSERT_EQ(script.Records().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const TMessageRecord& r = script.Records()[i];
        EXPECT_EQ(r.Source, TMessageRecord::Dialog);
        EXPECT_EQ(r.Kind, expected[i].kind);
        // The line variants join their lines with CR LF, as the a\r\nb and 1\r\n2\r\n3 rows show.
        EXPECT_EQ(r.Text, QString::fromLatin1(expected[i].text));
        EXPECT_EQ(r.Buttons, expected[i].buttons);
        EXPECT_EQ(r.DefaultButton, expected[i].defaultButton);
        EXPECT_EQ(r.Answer, expected[i].answer);
    }
    // Four unscripted: the info and error boxes before the answers were queued and the two line
    // boxes after the queue ran out.
    EXPECT_EQ(script.UnscriptedCount(), 4);
    // Unscripted questions answer with their default button, as Enter would.
    EXPECT_TRUE(box->Confirm(QStringLiteral("?")));
    EXPECT_FALSE(box->Confirm(QStringLiteral("?"), mbNo));
}

TEST_F(UiSeamsTest, ScriptsNestAndRestore)
{
    IMessageBoxUi* before = MessageBoxUi();
    EXPECT_EQ(before, RealMessageBoxUi());
    {
        TScriptedMessageBox outer;
        {
            // Scripts nest: the inner one takes the boxes while it lives, so the outer one sees
            // only the box raised after it ends.
            TScriptedMessageBox inner;
            MessageBoxClass()->ShowInfo(QStringLiteral("inner"));
            EXPECT_EQ(inner.Texts(), QStringList{QStringLiteral("inner")});
        }
        MessageBoxClass()->ShowInfo(QStringLiteral("outer"));
        EXPECT_EQ(outer.Texts(), QStringList{QStringLiteral("outer")});
    }
    EXPECT_EQ(MessageBoxUi(), before);

    IBeep* real = BeepUi();
    {
        // The beep seam works the same way: it counts while the script lives and restores the real
        // beep when it ends.
        TScriptedBeep beep;
        Beep();
        Beep();
        EXPECT_EQ(beep.Count(), 2);
    }
    EXPECT_EQ(BeepUi(), real);
}

TEST_F(UiSeamsTest, PlainBoxFlags)
{
    // Each row maps a MessageBox flag word to its button set, dialog kind and default button.
    struct Case {
        unsigned flags;
        TMsgDlgButtons buttons;
        int kind;
        int defaultButton;
    } cases[] = {
        {MB_OK | MB_ICONERROR, ButtonBit(mbOK), mtError, mbOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, ButtonBit(mbOK) | ButtonBit(mbCancel), mtCustom, mbCancel},
        {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3, 0b1011, mtConfirmation, mbCancel},
        {MB_YESNO | MB_ICONWARNING, mbYesNo, mtWarning, mbYes},
        {MB_ABORTRETRYIGNORE | MB_ICONINFORMATION | MB_DEFBUTTON2, 0b1110000, mtInformation, mbRetry},
        {MB_RETRYCANCEL, ButtonBit(mbRetry) | ButtonBit(mbCancel), mtCustom, mbRetry},
        {MB_OK | MB_DEFBUTTON3, ButtonBit(mbOK), mtCustom, mbOK},  // no third button: the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // With no icon flag the kind is mtCustom, and a DEFBUTTON naming a button the set lacks
        // falls back to the first button, as the last row shows.
        EXPECT_EQ(ButtonsOfFlags(c.flags), c.buttons);
        EXPECT_EQ(KindOfFlags(c.flags), c.kind);
        EXPECT_EQ(DefaultButtonOfFlags(c.flags), c.defaultButton);
    }
    TScriptedMessageBox script;
    // MB_DEFBUTTON2 on Yes/No makes No the default, which the unscripted box answers with.
    EXPECT_EQ(MessageBoxUi()->MessageBox(QStringLiteral("t"), QStringLiteral("c"), MB_YESNO | MB_DEFBUTTON2), mrNo);
    ASSERT_EQ(script.Records().size(), 1u);
    EXPECT_EQ(script.Records()[0].Source, TMessageRecord::Box);
    EXPECT_EQ(script.Records()[0].Caption, QStringLiteral("c"));

    // A requested default present in the set is kept, a missing one falls back to the first button
    // present, and an empty set gives -1.
    EXPECT_EQ(EffectiveDefaultButton(mbYesNo, mbNo), mbNo);
    EXPECT_EQ(EffectiveDefaultButton(mbOKOnly, mbYes), mbOK);
    EXPECT_EQ(EffectiveDefaultButton(0, mbYes), -1);
    // mbHelp has no modal result, while mbYesToAll maps to its own.
    EXPECT_EQ(ButtonModalResult(mbHelp), mrNone);
    EXPECT_EQ(ButtonModalResult(mbYesToAll), mrYesToAll);
}
