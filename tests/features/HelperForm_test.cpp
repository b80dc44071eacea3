// The name-and-password dialog: adding and renaming expense kinds (the
// uniqueness test by the Russian collation, the rename carried into the
// expense and plan rows) and the password change of the users grid's row,
// with digests from Python's zlib.

#include "../model_ui/ModelUiFixture.h"
#include "../common/TestUtils.h"

#include "HelperFormUnit.h"
#include "UserTexts.h"

#include "ParolUnit.h"

#include "kdTextLiteral.h"
#include "uiSeams.h"
#include "vclGrids.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace modeltest;
using testutil::RunPython;

namespace {

// Builds the expected digest by running Python: zlib.crc32 over the password's UTF-16LE bytes cut
// to len(pw) bytes. For «старый» that is 6 of its 12 bytes. The result is compared with what the
// dialog writes to the users table.
QString PyDigest(const QString& password)
{
    // The password goes to the script on stdin as UTF-8 and is decoded there, so Cyrillic never
    // passes through the command line.
    const QByteArray out = RunPython(
        "import sys, zlib\n"
        "pw = sys.stdin.buffer.read().decode('utf-8')\n"
        "print(zlib.crc32(pw.encode('utf-16-le')[:len(pw)]))\n",
        password.toUtf8());
    // The script prints the CRC as decimal digits plus a newline; trimming drops the newline so
    // the text matches a table field.
    return QString::fromLatin1(out.trimmed());
}

// The purse name in the expense and plan rows.
const QString Ruble = QStringLiteral("рубль");

// Starts with two kinds, «Еда» (Хлеб, Сыр) and «Дом» (Свет), plus expense and plan rows that name
// them, so a rename can be checked everywhere the kind appears.
class HelperFormTest : public TUiStateTest {
protected:
    HelperFormTest()
    {
        TDataVidGrid& kinds = My().VidRashodView;
        kinds.Table = MakeRef<TMemTable>();
        // Each table row is one kind: field 0 is the kind's name and the rest are its expense
        // names. In the grid each kind is a column, so two kinds give two grid columns.
        Fill(kinds.Table.get(), {{"Еда", "Хлеб", "Сыр"}, {"Дом", "Свет"}});
        FKindGrid = std::make_unique<TDrawGrid>();
        FKindGrid->resize(400, 200);
        kinds.Grid = LinkGrid(FKindGrid.get());
        kinds.SetGridColCount(2);
        kinds.SetGridRowCount(4);
        // Expense rows hold the kind in field 1 and the name in field 2. Plan rows hold the kind
        // in field 0.
        SetView(TagRashod, {{"01.03.2024", "Еда", "Хлеб", "50", Ruble, "", "Иван"},
                            {"02.03.2024", "Дом", "Свет", "10", Ruble, "", "Иван"}});
        SetView(TagPlan, {{"Еда", "Сыр", "01.03.2024", "31.03.2024", "500", Ruble, "", "Иван"}});
        FForm = std::make_unique<THelperForm>();
        FForm->DoCreate();
    }
    // Resetting here, in the derived destructor's body, destroys the dialog before the base
    // fixture's state it works on is torn down.
    ~HelperFormTest() override { FForm.reset(); }

    TDataVidGrid& Kinds() { return My().VidRashodView; }

    // The tag picks the dialog's mode: 1 adds a kind, 2 renames one, 3 changes a password.
    // DialogActivate is called directly because an offscreen window may never be activated.
    void Open(int tag)
    {
        FForm->SetTag(tag);
        FForm->show();
        FForm->DialogActivate();
    }

    // Success shows as ModalResult mrOk. A rejected entry leaves it at mrNone and the dialog open.
    void Ok(const QString& text)
    {
        FForm->Edit->setText(text);
        FForm->OkButton->click();
    }

    std::unique_ptr<TDrawGrid> FKindGrid;
    std::unique_ptr<THelperForm> FForm;
    // FBoxes records message boxes instead of showing them. FBeeps counts the beeps.
    TScriptedMessageBox FBoxes;
    TScriptedBeep FBeeps;
};

TEST_F(HelperFormTest, AddKind)
{
    Open(1);
    EXPECT_EQ(FForm->Edit->text(), T(UserTexts::DefaultKindName));
    EXPECT_FALSE(FForm->ParolEdit->isVisible());
    // Nothing is recorded for the blank name: the box list checked next holds only the duplicate's
    // error.
    Ok(QStringLiteral("  "));  // a blank name does nothing
    // «ЕДА» equals «Еда» under the collation, so the kind table keeps its 2 rows.
    Ok(QStringLiteral("ЕДА"));
    EXPECT_EQ(FBoxes.Texts(), QStringList{T(UserTexts::NameNotUnique)});
    EXPECT_EQ(FBoxes.Records().back().Kind, mtError);
    EXPECT_EQ(Kinds().Table->RowCount(), 2);
    EXPECT_EQ(FForm->ModalResult(), mrNone);

    Ok(QStringLiteral("Транспорт"));
    EXPECT_EQ(FForm->ModalResult(), mrOk);
    EXPECT_EQ(Column(Kinds().Table.get(), 0), (QStringList{"Еда", "Дом", "Транспорт"}));
    EXPECT_EQ(FKindGrid->ColCount(), 3);
    // The new kind becomes the third grid column, and that column is selected.
    EXPECT_EQ(FKindGrid->Col(), 2);
    // Without the main window the dialog spreads the columns evenly.
    EXPECT_EQ(FKindGrid->ColWidths(0), FKindGrid->ColWidths(2));
}

TEST_F(HelperFormTest, AConnectedMainWindowFitsTheColumnsOfANewKind)
{
    // A stub main window: it records which kind record it was asked to fit and returns true, which
    // tells the dialog the columns are already fitted.
    struct TFittingHost : IUserFormHost {
        bool FitKindGridColumns(TDataVidGrid& kinds) override
        {
            Fitted = &kinds;
            return true;
        }
        TDataVidGrid* Fitted = nullptr;
    } host;
    THostInstallation<IUserFormHost> installed(&host);
    // Unequal widths of 50, 51 and so on, so any re-spreading by the dialog would show.
    for (int c = 0; c < FKindGrid->ColCount(); ++c)
        FKindGrid->SetColWidths(c, 50 + c);
    Open(1);
    Ok(QStringLiteral("Транспорт"));
    installed.Remove();
    EXPECT_EQ(host.Fitted, &Kinds());
    // The host's fit stands: the dialog does not spread them again.
    EXPECT_EQ(FKindGrid->ColWidths(0), 50);
    EXPECT_EQ(FKindGrid->ColWidths(1), 51);
}

TEST_F(HelperFormTest, TheFirstKindReplacesThePlainHeader)
{
    // An empty kind table with a single plain header text. After the first kind is added the
    // header texts are cleared and the column count stays 1.
    Kinds().Table->Clear();
    Kinds().Texts = QStringList{QStringLiteral("Имя")};
    Kinds().SetGridColCount(1);
    Open(1);
    Ok(QStringLiteral("Еда"));
    EXPECT_EQ(FKindGrid->ColCount(), 1);
    EXPECT_TRUE(Kinds().Texts.isEmpty());
    EXPECT_EQ(Column(Kinds().Table.get(), 0), QStringList{"Еда"});
}

TEST_F(HelperFormTest, RenameKindEverywhere)
{
    // HelperIndex 0 names the first kind column as the one to rename.
    My().HelperIndex = 0;
    Open(2);
    EXPECT_EQ(FForm->Edit->text(), QStringLiteral("Еда"));
    // «дом» collides with the other kind «Дом», so one error box is recorded.
    Ok(QStringLiteral("дом"));
    EXPECT_EQ(FBoxes.Texts(), QStringList{T(UserTexts::NameNotUnique)});
    Ok(QStringLiteral("Продукты"));
    EXPECT_EQ(FForm->ModalResult(), mrOk);
    EXPECT_EQ(Column(Kinds().Table.get(), 0), (QStringList{"Продукты", "Дом"}));
    EXPECT_EQ(Column(My().RashodView.Table.get(), 1), (QStringList{"Продукты", "Дом"}));
    EXPECT_EQ(Column(My().RashodView.Table.get(), 2), (QStringList{"Хлеб", "Свет"}));
    EXPECT_EQ(Column(My().PlanView.Table.get(), 0), QStringList{"Продукты"});

    // Without a recorded column the grid's current one is renamed; a kind may
    // change the case of its own name.
    My().HelperIndex = -1;
    // With HelperIndex at -1 the grid's current column, «Дом», is renamed.
    FKindGrid->SetCol(1);
    FForm->hide();
    Open(2);
    EXPECT_EQ(FForm->Edit->text(), QStringLiteral("Дом"));
    // «ДОМ» equals the kind's own name under the collation, yet it is accepted: no second box is
    // added.
    Ok(QStringLiteral("ДОМ"));
    EXPECT_EQ(Column(Kinds().Table.get(), 0), (QStringList{"Продукты", "ДОМ"}));
    EXPECT_EQ(FBoxes.Texts().size(), 1);
}

class PasswordChangeTest : public HelperFormTest {
protected:
    PasswordChangeTest()
    {
        // Иван's digest is of «старый». Мария's field holds "0", which must survive Иван's change.
        TDataGrid& users = SetView(TagUser, {{"Иван", "Base1", "Администратор", PyDigest(QStringLiteral("старый"))},
                                             {"Мария", "Base1", "Обычный пользователь", "0"}});
        FUsersGrid = std::make_unique<TDrawGrid>();
        AttachGrid(users, FUsersGrid.get());
        FUsersGrid->SetColCount(3);
        // Grid row 1 is Иван's row, which is table row 0, the row that Digest reads.
        FUsersGrid->SetRow(1);
        My().SwitchCurrentView(&users);
        Open(3);
    }

    void Change(const QString& oldPassword, const QString& newPassword, const QString& confirmation)
    {
        FForm->Edit->setText(oldPassword);
        FForm->ParolEdit->setText(newPassword);
        FForm->ParolEdit1->setText(confirmation);
        FForm->OkButton->click();
    }

    // The digest field of table row 0, Иван's.
    QString Digest() { return ReadField(My().UserView.Table.get(), 0, UserDigestField); }

    std::unique_ptr<TDrawGrid> FUsersGrid;
};

TEST_F(PasswordChangeTest, ThreeWrongOldPasswordsCloseTheDialog)
{
    EXPECT_TRUE(FForm->ParolEdit1->isVisible());
    EXPECT_EQ(FForm->Edit->echoMode(), QLineEdit::Password);
    const QString before = Digest();
    // Each wrong old password gives an error box and a beep. After the third, the counter returns
    // to 0 and the dialog closes with mrCancel.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        Change(QStringLiteral("старый?"), QStringLiteral("новый"), QStringLiteral("новый"));
        EXPECT_EQ(FBoxes.Texts().last(), T(UserTexts::PasswordIncorrect));
        EXPECT_EQ(FBeeps.Count(), attempt);
        EXPECT_EQ(FForm->Attempts(), attempt < 3 ? attempt : 0);
        EXPECT_EQ(FForm->ModalResult(), attempt < 3 ? mrNone : mrCancel);
    }
    EXPECT_EQ(Digest(), before);
}

TEST_F(PasswordChangeTest, ConfirmationAndTheNewDigest)
{
    // «новый» and «Новый» differ only in case, yet the confirmation fails, so the comparison is
    // case-sensitive.
    Change(QStringLiteral("старый"), QStringLiteral("новый"), QStringLiteral("Новый"));
    EXPECT_EQ(FBoxes.Texts(), QStringList{T(UserTexts::ConfirmationFailed)});
    EXPECT_EQ(FForm->ModalResult(), mrNone);
    Change(QStringLiteral("старый"), QStringLiteral("новый пароль"), QStringLiteral("новый пароль"));
    EXPECT_EQ(FForm->ModalResult(), mrOk);
    EXPECT_EQ(Digest(), PyDigest(QStringLiteral("новый пароль")));
    EXPECT_EQ(ReadField(My().UserView.Table.get(), 1, UserDigestField), QStringLiteral("0"));
}

// What is typed into any of the three password edits is never on screen;
// the kind name of the other tags is.
TEST_F(PasswordChangeTest, NoPasswordIsShownInClearText)
{
    const QString typed = QStringLiteral("секрет1");
    for (QLineEdit* edit : {FForm->Edit, FForm->ParolEdit, FForm->ParolEdit1}) {
        edit->clear();
        // keyClicks sends ASCII only, so the Cyrillic part is appended with setText. Both routes
        // must stay masked.
        QTest::keyClicks(edit, QStringLiteral("abc"));
        edit->setText(edit->text() + typed);
        EXPECT_FALSE(edit->displayText().contains(typed)) << edit->displayText().toStdString();
        EXPECT_FALSE(edit->displayText().contains(QStringLiteral("abc")));
        EXPECT_EQ(edit->text(), QStringLiteral("abc") + typed);
    }
    // After reopening in add mode the name edit shows its text again, so the password echo mode
    // does not carry over.
    FForm->Close();
    Open(1);
    EXPECT_EQ(FForm->Edit->displayText(), FForm->Edit->text());
}

TEST_F(HelperFormTest, WideEnoughForItsWholeTitle)
{
    FForm->setWindowTitle(T(UserTexts::KindNameCaption));
    // A larger font than the designer's: the form follows its caption.
    QFont larger = FForm->font();
    // A font is sized either in pixels or in points; pixelSize() is -1 when it is in points, so
    // the 1.5 factor goes to whichever is set.
    if (larger.pixelSize() > 0)
        larger.setPixelSize(larger.pixelSize() * 3 / 2);
    else
        larger.setPointSizeF(larger.pointSizeF() * 1.5);
    FForm->setFont(larger);
    Open(1);
    QFont bold = FForm->font();
    bold.setBold(true);
    // The title beside the window's icon and its three title-bar buttons.
    EXPECT_GE(FForm->width(),
              QFontMetrics(bold).horizontalAdvance(FForm->windowTitle()) + 5 * QFontMetrics(FForm->font()).height());
    // The expected width is the bold title's advance plus five line heights, which leaves room for
    // the icon and the three title-bar buttons.
    EXPECT_LE(FForm->Edit->x() + FForm->Edit->width(), FForm->width()) << "the edit within the wider form";
    EXPECT_LE(FForm->CancelButton->x() + FForm->CancelButton->width(), FForm->width());
}

TEST_F(HelperFormTest, ShownModallyItStartsFromItsTag)
{
    FForm->SetTag(1);
    FForm->setWindowTitle(T(UserTexts::KindNameCaption));
    QString seen;
    // A zero-delay timer runs inside the event loop that ShowModal starts, so the dialog is
    // already showing.
    QTimer::singleShot(0, FForm.get(), [&] {
        FForm->DialogActivate();  // when the offscreen window was not activated
        seen = FForm->Edit->text();
        FForm->Edit->setText(QStringLiteral("Связь"));
        // Return triggers the default OK button, which ends ShowModal with mrOk.
        QTest::keyClick(FForm->Edit, Qt::Key_Return);  // the default button
    });
    EXPECT_EQ(FForm->ShowModal(), mrOk);
    EXPECT_EQ(seen, T(UserTexts::DefaultKindName));
    EXPECT_EQ(Column(Kinds().Table.get(), 0).last(), QStringLiteral("Связь"));
    EXPECT_FALSE(FForm->isVisible());
}

} // namespace
