// TVclForm: the toolkit's form protocol on Qt windows, driven headless.
#include "vclApplication.h"
#include "vclForms.h"
#include "wpExceptions.h"

#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

void ShowActive(QWidget& w)
{
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

TEST(FormCreate, OnCreateRunsOnceWithTheFormsFontThenTheMessageFontApplies)
{
    TVclForm form;
    QFont own("DejaVu Sans");
    own.setPixelSize(30);
    form.setFont(own);
    QFont seen;
    int calls = 0;
    form.OnCreate = [&] {
        ++calls;
        seen = form.font();
    };
    form.DoCreate();
    form.DoCreate();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.family(), own.family()) << "OnCreate measures with the form's own font";
    EXPECT_EQ(seen.pixelSize(), 30);
    QFont message;
    ASSERT_TRUE(SetSystemMessageFont(message));
    EXPECT_EQ(form.font().family(), message.family());
    EXPECT_EQ(QFontInfo(form.font()).pixelSize(), QFontInfo(message).pixelSize());
    EXPECT_EQ(form.ProgressState(), TBPF_NOPROGRESS);

    TVclForm shownDirectly;
    int created = 0;
    shownDirectly.OnCreate = [&] { ++created; };
    shownDirectly.show();
    EXPECT_EQ(created, 1) << "a form not made by CreateForm gets OnCreate at its first showing";
}

TEST(FormActivation, OnlyChangesWithinTheProgramCount)
{
    Log log;
    TVclForm a, b;
    a.OnActivate = [&] { log.push_back("A+"); };
    a.OnDeactivate = [&] { log.push_back("A-"); };
    b.OnActivate = [&] { log.push_back("B+"); };
    b.OnDeactivate = [&] { log.push_back("B-"); };
    ShowActive(a);
    ShowActive(b);
    EXPECT_EQ(log, (Log{"A+", "A-", "B+"}));
    EXPECT_EQ(TVclForm::ActiveForm(), &b);

    // Another program takes the focus and gives it back.
    NoteFocusWindow(nullptr);
    NoteFocusWindow(b.windowHandle());
    // A dropped-down list of the form.
    QWidget popup(nullptr, Qt::Popup);
    popup.show();
    QTest::qWait(10);
    popup.hide();
    EXPECT_EQ(log, (Log{"A+", "A-", "B+"}));

    // A box of the program is an in-program change.
    QWidget box;
    ShowActive(box);
    EXPECT_EQ(log, (Log{"A+", "A-", "B+", "B-"}));
    b.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&b));
    EXPECT_EQ(log, (Log{"A+", "A-", "B+", "B-", "B+"}));
}

TEST(FormClose, CloseQueryThenTheCloseAction)
{
    struct {
        bool Allow;
        TCloseAction Action;
        bool Visible, Minimized, Deleted;
    } cases[] = {
        {false, caHide, true, false, false}, {true, caNone, true, false, false},
        {true, caHide, false, false, false}, {true, caMinimize, true, true, false},
        {true, caFree, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Action) * 10 + c.Allow);
        QPointer<TVclForm> form = new TVclForm;
        Log log;
        form->OnCloseQuery = [&](bool& canClose) {
            log.push_back("query");
            canClose = c.Allow;
        };
        form->OnClose = [&](TCloseAction& action) {
            log.push_back("close" + std::to_string(action));
            action = c.Action;
        };
        form->show();
        form->close();  // the close box takes the same way
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(log, c.Allow ? (Log{"query", "close1"}) : (Log{"query"}));
        EXPECT_EQ(form.isNull(), c.Deleted);
        if (form) {
            EXPECT_EQ(form->isVisible(), c.Visible);
            EXPECT_EQ(form->isMinimized(), c.Minimized);
            delete form.data();
        }
    }
}

TEST(FormModal, ModalResultEndsShowModalOnceCloseQueryAllowsIt)
{
    TVclForm form;
    int queries = 0, closes = 0;
    form.OnCloseQuery = [&](bool& canClose) { canClose = ++queries > 1; };
    form.OnClose = [&](TCloseAction&) { ++closes; };
    bool visibleInside = false;
    QTimer::singleShot(10, [&] {
        visibleInside = form.isVisible() && form.IsModal() &&
                        QApplication::activeModalWidget() == &form;
        form.SetModalResult(mrYes);  // refused: the loop goes on
        QTimer::singleShot(10, [&] {
            EXPECT_EQ(form.ModalResult(), mrNone);
            form.SetModalResult(mrYes);
        });
    });
    EXPECT_EQ(form.ShowModal(), mrYes);
    EXPECT_TRUE(visibleInside);
    EXPECT_EQ(queries, 2);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.IsModal());

    TReportRecorder recorder;
    form.show();
    EXPECT_THROW(form.ShowModal(), EAbort);
    EXPECT_TRUE(recorder.Contains("Cannot make a visible window modal"));
}

TEST(FormModal, EnterEscapeAndTheCloseBox)
{
    TVclForm form;
    auto* edit = new QLineEdit(&form);
    auto* ok = new QPushButton("OK", &form);
    auto* cancel = new QPushButton("Cancel", &form);
    ok->move(0, 30);
    cancel->move(80, 30);
    form.SetButtonModalResult(ok, mrOk);
    form.SetButtonModalResult(cancel, mrCancel);
    form.SetDefaultButton(ok);
    form.SetCancelButton(cancel);
    form.resize(200, 80);

    struct {
        const char* Name;
        std::function<void()> Act;
        int Expected;
    } cases[] = {
        {"Enter in the edit clicks the default button", [&] { QTest::keyClick(edit, Qt::Key_Return); }, mrOk},
        {"Escape clicks the cancel button", [&] { QTest::keyClick(edit, Qt::Key_Escape); }, mrCancel},
        {"Enter on a focused button clicks that button",
         [&] {
             cancel->setFocus();
             QTest::keyClick(cancel, Qt::Key_Return);
         },
         mrCancel},
        {"the close box cancels", [&] { form.close(); }, mrCancel},
        {"a click", [&] { QTest::mouseClick(ok, Qt::LeftButton); }, mrOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTimer::singleShot(10, [&] {
            edit->setFocus();
            c.Act();
        });
        QTimer guard;  // never hang; gone with the case
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] { form.SetModalResult(99); });
        guard.start(2000);
        EXPECT_EQ(form.ShowModal(), c.Expected);
    }
    // Without a cancel button Escape does nothing.
    form.SetCancelButton(nullptr);
    QTimer::singleShot(10, [&] {
        QTest::keyClick(edit, Qt::Key_Escape);
        QTimer::singleShot(20, [&] { form.SetModalResult(mrIgnore); });
    });
    EXPECT_EQ(form.ShowModal(), mrIgnore);
}

TEST(FormModal, TheWindowActiveBeforeGetsTheActivationBack)
{
    TVclForm owner, dialog;
    ShowActive(owner);
    QTimer::singleShot(10, [&] { dialog.SetModalResult(mrOk); });
    dialog.ShowModal();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&owner));
}

TEST(FormModal, MinimisingTheModalFormTakesTheOwnerAlongAndActivatingTheOwnerBringsItBack)
{
    TVclForm owner, calc;
    ShowActive(owner);
    bool minimised = false, restored = false, parentedToOwner = false;
    QTimer::singleShot(10, [&] {
        parentedToOwner = calc.parentWidget() == &owner && calc.isWindow() && calc.ModalOwner() == &owner;
        calc.setWindowState(Qt::WindowMinimized);  // the user minimises the calculator
        minimised = !calc.isVisible() && owner.isMinimized() && calc.MinimizedWhileModal() && calc.IsModal();
        QEvent activate(QEvent::WindowActivate);  // the user activates the owner
        QCoreApplication::sendEvent(&owner, &activate);
        restored = calc.isVisible() && !calc.isMinimized() && !owner.isMinimized() && !calc.MinimizedWhileModal();
        calc.SetModalResult(mrOk);
    });
    EXPECT_EQ(calc.ShowModalOver(&owner), mrOk);
    EXPECT_TRUE(parentedToOwner);
    EXPECT_TRUE(minimised);
    EXPECT_TRUE(restored);
    EXPECT_EQ(calc.parentWidget(), nullptr) << "the owner is let go afterwards";
    EXPECT_EQ(calc.ModalOwner(), nullptr);

    // An owner without a window yet: a plain ShowModal.
    TVclForm notShown;
    QWidget* parentInside = &notShown;
    QTimer::singleShot(10, [&] {
        parentInside = calc.parentWidget();
        calc.SetModalResult(mrNo);
    });
    EXPECT_EQ(calc.ShowModalOver(&notShown), mrNo);
    EXPECT_EQ(parentInside, nullptr);
}

// A dialog its window owns (the main window's clear-tables dialog) is shown
// over another window and comes back under its own window after every
// showing, so it goes with that window.
TEST(FormModal, AFormItsWindowOwnsStaysUnderItAfterEveryShowing)
{
    auto* window = new TVclForm;
    ShowActive(*window);
    TVclForm over;
    ShowActive(over);
    QPointer<TVclForm> dialog = new TVclForm(window);
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        QWidget* parentInside = nullptr;
        QTimer::singleShot(10, [&] {
            parentInside = dialog->parentWidget();
            dialog->SetModalResult(mrOk);
        });
        EXPECT_EQ(dialog->ShowModalOver(&over), mrOk);
        EXPECT_EQ(parentInside, &over);
        EXPECT_EQ(dialog->parentWidget(), window);
        EXPECT_TRUE(dialog->isWindow());
    }
    delete window;
    EXPECT_TRUE(dialog.isNull()) << "the dialog went with its window";
}

// Without an owner the minimised modal form is hidden all the same, and
// comes back when one of the program's windows is activated again.
TEST(FormModal, AModalFormWithoutAnOwnerHidesWhenMinimisedAndComesBack)
{
    TVclForm main, dialog;
    ShowActive(main);
    bool hidden = false, restored = false;
    QTimer::singleShot(10, [&] {
        dialog.setWindowState(Qt::WindowMinimized);
        hidden = !dialog.isVisible() && !dialog.isMinimized() && dialog.MinimizedWhileModal() && dialog.IsModal() &&
                 !main.isMinimized();
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&main, &activate);
        restored = dialog.isVisible() && !dialog.MinimizedWhileModal();
        dialog.SetModalResult(mrOk);
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(restored);
    // The watch ends with the restore: a later activation shows nothing.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&main, &activate);
    EXPECT_FALSE(dialog.isVisible());

    // Ended while hidden: the flag and the watch end with the modal loop.
    QTimer::singleShot(10, [&] {
        dialog.setWindowState(Qt::WindowMinimized);
        dialog.SetModalResult(mrCancel);
    });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    EXPECT_FALSE(dialog.MinimizedWhileModal());
    QCoreApplication::sendEvent(&main, &activate);
    EXPECT_FALSE(dialog.isVisible());
}

// A form shown over a window without a loop of its own: a dialog window
// transient for it (the kind X11 keeps above its owner), modal for it only
// while the owner is disabled; the owner's activation goes on to the form
// then; once hidden the form keeps nobody out of reach. A form of dialog
// border stays a dialog; no owner on screen is a plain show.
TEST(FormShowOver, TransientForTheOwnerAndModalWhileTheOwnerIsDisabled)
{
    TVclForm owner, dialogBorder;
    ShowActive(owner);
    dialogBorder.SetBorderStyle(TFormBorderStyle::bsDialog);
    const struct {
        TVclForm* form;
        bool ownerDisabled;
    } cases[] = {{nullptr, false}, {nullptr, true}, {&dialogBorder, true}};
    TVclForm plain;  // a sizeable window of its own
    for (const auto& c : cases) {
        TVclForm& form = c.form ? *c.form : plain;
        SCOPED_TRACE(testing::Message() << (c.form ? "dialog border" : "sizeable") << " disabled " << c.ownerDisabled);
        owner.setEnabled(!c.ownerDisabled);
        form.ShowOver(&owner);
        ASSERT_TRUE(form.isVisible() && form.windowHandle());
        EXPECT_EQ(form.windowHandle()->transientParent(), owner.windowHandle());
        EXPECT_EQ(form.windowType(), Qt::Dialog);
        EXPECT_EQ(form.windowHandle()->modality(), c.ownerDisabled ? Qt::WindowModal : Qt::NonModal);
        EXPECT_EQ(form.ShownOver(), &owner);
        if (c.ownerDisabled) {
            owner.activateWindow();
            QCoreApplication::processEvents();
            EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form.windowHandle(); }, 1000))
                << "the owner hands the activation on";
        }
        form.hide();
        owner.setEnabled(true);
        EXPECT_EQ(form.windowModality(), Qt::NonModal);
        EXPECT_EQ(form.ShownOver(), nullptr);
        owner.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == owner.windowHandle(); }, 1000));
    }
    EXPECT_EQ(dialogBorder.windowType(), Qt::Dialog);

    // No owner on screen: a window of its own again.
    TVclForm hiddenOwner;
    plain.ShowOver(&hiddenOwner);
    EXPECT_EQ(plain.windowType(), Qt::Window);
    EXPECT_EQ(plain.ShownOver(), nullptr);
    EXPECT_EQ(plain.windowModality(), Qt::NonModal);
    plain.hide();
}

// A field that counts the times the focus came into it.
class TCountingEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    int Entered = 0;

protected:
    void focusInEvent(QFocusEvent* e) override
    {
        ++Entered;
        QLineEdit::focusInEvent(e);
    }
};

// Every showing of a dialog, by each road, enters its first field afresh,
// however the showing before it ended: the focus left on a button clicked,
// in another field, or given to another window, is not where the next one
// starts. A field the dialog names (its active control, or the one its
// OnShow enters) takes the first field's place.
TEST(FormFocus, EveryShowingEntersTheFirstFieldHoweverTheLastOneEnded)
{
    TVclForm owner;
    owner.resize(300, 200);
    ShowActive(owner);
    TVclForm form;
    auto* first = new TCountingEdit(&form);
    auto* second = new TCountingEdit(&form);
    auto* ok = new QPushButton("OK", &form);
    auto* cancel = new QPushButton("Cancel", &form);
    second->move(0, 30);
    ok->move(0, 60);
    cancel->move(80, 60);
    form.SetButtonModalResult(ok, mrOk);
    form.SetButtonModalResult(cancel, mrCancel);
    form.SetCancelButton(cancel);
    form.resize(200, 100);
    // The non-modal road ends its showing by these hides.
    QObject::connect(ok, &QPushButton::clicked, &form, [&] {
        if (!form.IsModal())
            form.hide();
    });
    QObject::connect(cancel, &QPushButton::clicked, &form, [&] {
        if (!form.IsModal())
            form.hide();
    });

    const struct {
        const char* Name;
        std::function<void()> End;
    } endings[] = {
        {"OK clicked", [&] { QTest::mouseClick(ok, Qt::LeftButton); }},
        {"Cancel clicked", [&] { QTest::mouseClick(cancel, Qt::LeftButton); }},
        {"Escape in the second field",
         [&] {
             second->setFocus(Qt::MouseFocusReason);
             QTest::keyClick(second, Qt::Key_Escape);
         }},
        {"the close box, typing in the second field",
         [&] {
             second->setFocus(Qt::MouseFocusReason);
             QTest::keyClicks(second, "12");
             form.close();
         }},
        {"another window used, then the close box",
         [&] {
             ok->setFocus(Qt::MouseFocusReason);
             owner.activateWindow();  // a modal form takes it back
             (void)QTest::qWaitForWindowActive(&owner, 300);
             form.close();
         }},
    };
    const struct {
        const char* Name;
        std::function<void()> Show;
    } roads[] = {
        {"ShowModal", [&] { form.ShowModal(); }},
        {"ShowModalOver", [&] { form.ShowModalOver(&owner); }},
        {"ShowOver",
         [&] {
             form.ShowOver(&owner);
             (void)QTest::qWaitFor([&] { return !form.isVisible(); }, 3000);
         }},
    };
    const struct {
        const char* Name;
        QWidget* Named;   // the active control
        QWidget* OnShow;  // the field OnShow enters
        QWidget* Expected;
    } choices[] = {
        {"the first field", nullptr, nullptr, first},
        {"the active control", second, nullptr, second},
        {"the field OnShow enters", nullptr, second, second},
    };
    for (const auto& choice : choices) {
        form.SetActiveControl(choice.Named);
        form.OnShow = [&] {
            if (choice.OnShow)
                form.EnterField(choice.OnShow);
        };
        auto* expected = static_cast<TCountingEdit*>(choice.Expected);
        for (const auto& road : roads) {
            // Each showing is ended another way; the next one is looked at.
            for (const auto& ending : endings) {
                SCOPED_TRACE(testing::Message() << choice.Name << ", " << road.Name << ", after: " << ending.Name);
                const int enteredBefore = expected->Entered;
                bool inField = false, typedThere = false;
                QTimer::singleShot(10, [&] {
                    (void)QTest::qWaitFor([&] { return QApplication::focusWidget() == expected; }, 2000);
                    inField = QApplication::focusWidget() == expected && expected->Entered > enteredBefore;
                    expected->clear();
                    if (QWindow* focused = QGuiApplication::focusWindow())
                        QTest::keyClick(focused, Qt::Key_7);
                    typedThere = expected->text() == "7";
                    ending.End();
                });
                QTimer guard;  // never hang; gone with the case
                guard.setSingleShot(true);
                QObject::connect(&guard, &QTimer::timeout, [&] {
                    form.SetModalResult(mrAbort);
                    form.hide();
                });
                guard.start(5000);
                road.Show();
                EXPECT_TRUE(inField) << "the focus came into the field at this showing";
                EXPECT_TRUE(typedThere) << "the first key typed went into the field";
                EXPECT_FALSE(form.isVisible());
                owner.activateWindow();
                (void)QTest::qWaitForWindowActive(&owner);
            }
        }
    }
}

// A click on the owner a form keeps out of reach gives the form the
// activation back, also when the window manager drops the first request for
// it: the keys typed next go to the form, on every showing.
TEST(FormShowOver, TheOwnersActivationReachesTheFormOverItEvenWhenARequestIsDropped)
{
    TVclForm owner;
    owner.resize(300, 200);
    ShowActive(owner);
    TVclForm form;
    auto* edit = new QLineEdit(&form);
    form.resize(150, 80);
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(testing::Message() << "opening " << opening);
        owner.setEnabled(false);
        form.ShowOver(&owner);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QWindow* window = form.windowHandle();
        const Qt::WindowFlags flags = window->flags();
        window->setFlags(flags | Qt::WindowDoesNotAcceptFocus);  // the request is dropped
        owner.activateWindow();                                  // the click on the owner
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == owner.windowHandle(); }, 1000));
        window->setFlags(flags);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window; }, 2000))
            << "the form takes the activation back";
        edit->clear();
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_5);
        EXPECT_EQ(edit->text(), "5");
        form.hide();
        owner.setEnabled(true);
        owner.activateWindow();
        (void)QTest::qWaitForWindowActive(&owner);
    }
}

// A window shown over its owner goes down with the owner's minimise and
// comes back with its restore, taking the activation again: no deactivation
// (which closes a window such as the print dialog) is seen. An activation
// of the owner otherwise is still the user's choice of the owner.
TEST(FormShowOver, AWindowOverItsOwnerComesBackWithTheOwnersRestore)
{
    TVclForm owner;
    owner.resize(300, 200);
    ShowActive(owner);
    TVclForm form;
    new QLineEdit(&form);
    form.resize(150, 80);
    int deactivations = 0;
    // As the print dialog: losing the activation to another window, it hides.
    form.OnDeactivate = [&] {
        ++deactivations;
        form.hide();
    };
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(testing::Message() << "opening " << opening);
        form.ShowOver(&owner);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

        owner.showMinimized();
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.AwaitsOwnerRestore());
        owner.showNormal();
        owner.activateWindow();  // the window manager's restore
        (void)QTest::qWaitFor([&] { return !form.AwaitsOwnerRestore() || !form.isVisible(); }, 2000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form.windowHandle(); }, 2000))
            << "the activation goes back to the window over the owner";
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(deactivations, 0);
        EXPECT_FALSE(form.AwaitsOwnerRestore());

        // Not minimised: the owner's activation is the user's, as before.
        owner.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 2000));
        EXPECT_EQ(deactivations, 1);
        deactivations = 0;
        (void)QTest::qWaitForWindowActive(&owner);
    }
}

TEST(FormKeys, KeyPreviewSeesTheControlsKeysFirstAndMaySwallowOrReplaceThem)
{
    TVclForm form;
    auto* edit = new QLineEdit(&form);
    std::vector<uint16_t> downs;
    form.OnKeyDown = [&](uint16_t& key, TShiftState) {
        downs.push_back(key);
        if (key == VK_DELETE)
            key = 0;
    };
    form.OnKeyPress = [&](QChar& c) {
        if (c == QLatin1Char('a'))
            c = QLatin1Char('b');
        else if (c == QLatin1Char('x'))
            c = QChar();
    };
    ShowActive(form);
    edit->setFocus();
    edit->setText("12");
    edit->setCursorPosition(0);

    form.SetKeyPreview(true);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), "12") << "the form swallowed Delete";
    QTest::keyClicks(edit, "axc");
    EXPECT_EQ(edit->text(), "bc12") << "a replaced by b, x swallowed";
    EXPECT_EQ(downs, (std::vector<uint16_t>{VK_DELETE, 'A', 'X', 'C'}));

    form.SetKeyPreview(false);
    downs.clear();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_F5);  // the edit does not take it; it goes up to the form
    EXPECT_EQ(edit->text(), "bc2");
    EXPECT_TRUE(downs.empty()) << "without KeyPreview the form's handlers see only its own keys";

    // Through the window, as a real key press arrives.
    form.SetKeyPreview(true);
    QTest::keyClick(form.windowHandle(), Qt::Key_Delete);
    EXPECT_EQ(edit->text(), "bc2");
    EXPECT_EQ(downs, (std::vector<uint16_t>{VK_DELETE}));

    // The form's own keys, with nothing focused in it.
    downs.clear();
    edit->clearFocus();
    QTest::keyClick(&form, Qt::Key_F9);
    EXPECT_EQ(downs, (std::vector<uint16_t>{VK_F9}));
}

struct TProgressCall {
    std::string What;
    uint64_t A, B;
};
std::vector<TProgressCall>* GProgress = nullptr;

class TRecordingTaskbar : public ITaskbarList3 {
public:
    int32_t HrInit() override
    {
        GProgress->push_back({"init", 0, 0});
        return 0;
    }
    int32_t SetProgressState(HWND, uint8_t state) override
    {
        GProgress->push_back({"state", state, 0});
        return 0;
    }
    int32_t SetProgressValue(HWND, uint64_t completed, uint64_t total) override
    {
        GProgress->push_back({"value", completed, total});
        return 0;
    }
};

TEST(FormTaskbar, ProgressGoesToTheTaskbarListOfAFormWithItsOwnButton)
{
    std::vector<TProgressCall> calls;
    GProgress = &calls;
    TCreateTaskbarListProc previous =
        SetTaskbarListFactory([]() -> std::unique_ptr<ITaskbarList3> { return std::make_unique<TRecordingTaskbar>(); });
    {
        TVclForm plain;
        plain.show();
        EXPECT_TRUE(calls.empty()) << "no own button, no taskbar list";
    }
    TVclForm form;
    form.SetTaskbarButton(true);
    EXPECT_TRUE(form.WindowParams().DesktopParent);
    EXPECT_EQ(form.WindowParams().ExStyle & WS_EX_APPWINDOW, WS_EX_APPWINDOW);
    form.show();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].What, "init");
    EXPECT_EQ(calls[1].What, "state");
    EXPECT_EQ(calls[1].A, 0u);
    calls.clear();
    form.SetProgress(TBPF_NORMAL, 0.5f);
    form.SetProgress(TBPF_INDETERMINATE, 0.5f);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].What, "value");
    EXPECT_EQ(calls[1].A, 1073741824u);  // round(0.5 * 2147483647)
    EXPECT_EQ(calls[1].B, 2147483647u);
    EXPECT_EQ(calls[2].What, "state") << "no value outside the states 2..8";
    SetTaskbarListFactory(previous);
    GProgress = nullptr;
}

class TPaintCounter : public QWidget {
public:
    using QWidget::QWidget;
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++Paints; }
};

TEST(FormThemes, KeyboardCueChangeRepaintsTheWholeFormOnlyWithThemes)
{
    TVclForm form;
    auto* panel = new TPaintCounter(&form);
    auto* inner = new TPaintCounter(panel);
    panel->resize(50, 50);
    inner->resize(20, 20);
    form.resize(100, 100);
    ShowActive(form);
    QCoreApplication::processEvents();

    // Alt shows the keyboard cues; without themes (always, on Linux) nothing follows.
    int before = inner->Paints;
    QTest::keyClick(form.windowHandle(), Qt::Key_Alt);
    QTest::qWait(20);
    EXPECT_FALSE(form.RepaintPending());
    EXPECT_EQ(inner->Paints, before);

    TThemesProbe previous = SetThemesProbe([] { return true; });
    EXPECT_TRUE(form.ThemesRepaint());
    form.UpdateUIState();
    EXPECT_TRUE(form.RepaintPending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.RepaintPending() && inner->Paints > before; }, 1000));
    before = inner->Paints;
    QTest::keyClick(form.windowHandle(), Qt::Key_Alt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.RepaintPending() && inner->Paints > before; }, 1000));
    SetThemesProbe(previous);
}

TEST(FormRules, CreateParamsBorderStylesAndToolWindowHits)
{
    HWND app = reinterpret_cast<HWND>(uintptr_t(0x10));
    HWND owner = reinterpret_cast<HWND>(uintptr_t(0x20));
    const TFormWindowParams base{WS_OVERLAPPEDWINDOW | WS_CHILD, WS_EX_TOOLWINDOW, app, false};
    struct {
        bool Button;
        HWND Owner;
        bool ParentControl;
        uint32_t Style, ExStyle;
        HWND Parent;
        bool Desktop;
    } cases[] = {
        {false, nullptr, false, WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW, app, false},
        {true, nullptr, false, WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW, nullptr, true},
        {false, owner, false, WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW, owner, false},
        {true, owner, false, WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW, owner, false},
        {false, owner, true, WS_OVERLAPPEDWINDOW | WS_CHILD, WS_EX_TOOLWINDOW, owner, false},
    };
    for (const auto& c : cases) {
        TFormWindowParams p = FormCreateParams(base, c.Button, c.Owner, c.ParentControl);
        EXPECT_EQ(p.Style, c.Style);
        EXPECT_EQ(p.ExStyle, c.ExStyle);
        EXPECT_EQ(p.WndParent, c.Parent);
        EXPECT_EQ(p.DesktopParent, c.Desktop);
    }
    EXPECT_EQ(FormBorderStyles(TFormBorderStyle::bsToolWindow, 0), WS_THICKFRAME);
    EXPECT_EQ(FormBorderStyles(TFormBorderStyle::bsSingle, 0), 0u);
    for (LRESULT hit = -2; hit <= 20; ++hit)
        EXPECT_EQ(ToolWindowHitTest(hit), hit >= 10 && hit <= 17 ? HTCLIENT : hit) << hit;
}

TEST(FormPosition, CentredOverTheScreenOrTheMainFormAndKeptOnTheScreen)
{
    const QRect screen(0, 0, 800, 600);
    struct {
        QSize Size;
        QRect Over;
        QPoint Expected;
    } cases[] = {
        {{200, 100}, screen, {300, 250}},
        {{200, 100}, {100, 100, 400, 300}, {200, 200}},
        {{200, 100}, {700, 550, 200, 100}, {600, 500}},   // over a form partly off the screen
        {{1000, 700}, screen, {0, 0}},                    // larger than the screen: top-left stays on it
        {{200, 100}, {-300, -200, 100, 100}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CenteredPosition(c.Size, c.Over, screen), c.Expected);

    TVCLApplication* app = GetVCLApplication();
    TVclForm* main = nullptr;
    TVclForm* dialog = nullptr;
    app->CreateForm(main);
    app->CreateForm(dialog);
    const QRect available = main->screen()->availableGeometry();
    main->setGeometry(40, 60, 400, 300);
    main->SetPosition(TPosition::poDesigned);
    main->show();
    dialog->resize(100, 50);
    dialog->SetPosition(TPosition::poMainFormCenter);
    dialog->show();
    EXPECT_EQ(dialog->frameGeometry().center(), main->frameGeometry().center());
    dialog->hide();
    dialog->move(0, 0);
    dialog->show();
    EXPECT_EQ(dialog->pos(), QPoint(0, 0)) << "only the first showing is placed";
    EXPECT_EQ(dialog->Position(), TPosition::poDesigned);
    dialog->hide();
    dialog->SetPosition(TPosition::poScreenCenter);
    dialog->show();
    EXPECT_EQ(dialog->frameGeometry().center(), available.center());
    app->Finalize();
    FreeApplication();
}

TEST(MessageFont, ShrinksToTheLargestSizeThatFitsOrLeavesTheFont)
{
    QFont big("DejaVu Sans");
    big.setPixelSize(40);
    QFont fitted = big;
    ASSERT_TRUE(FitFontToHeight(fitted, 15));
    EXPECT_LE(QFontMetrics(fitted).height(), 15);
    QFont oneLarger = fitted;
    oneLarger.setPixelSize(fitted.pixelSize() + 1);
    EXPECT_GT(QFontMetrics(oneLarger).height(), 15) << "the largest size that fits";

    QFont untouched = big;
    EXPECT_FALSE(FitFontToHeight(untouched, 0));
    EXPECT_EQ(untouched, big);

    for (int dpi : {96, 192}) {
        QFont f = big;
        int limit = 25 * dpi / 96 - 10;
        if (SetSystemMessageFont(f, dpi))
            EXPECT_LE(QFontMetrics(f).height(), limit) << dpi;
        else
            EXPECT_EQ(f, big) << dpi;
    }
}

TEST(RepaintControlTree, ReachesEveryDescendant)
{
    QWidget top;
    auto* a = new TPaintCounter(&top);
    auto* b = new TPaintCounter(a);
    a->resize(40, 40);
    b->resize(10, 10);
    top.resize(60, 60);
    top.show();
    QCoreApplication::processEvents();
    int pa = a->Paints, pb = b->Paints;
    RepaintControlTree(&top);
    EXPECT_TRUE(QTest::qWaitFor([&] { return a->Paints > pa && b->Paints > pb; }, 1000));
}

} // namespace

// A window manager that frames the window only after it is shown.
class TLateFrameForm : public TVclForm {
public:
    QMargins Frame;
    QMargins FrameMargins() const override { return Frame; }
};

TEST(FormSize, AStoredPlaceIsAppliedAgainOnceTheFrameIsKnown)
{
    TLateFrameForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.SetFrameGeometry(30, 40, 600, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.size(), QSize(600, 400)) << "no frame yet: the client takes the whole place";
    // The frame arrives: the outer size is what was stored, not the client's.
    form.Frame = QMargins(1, 21, 1, 4);
    form.update();
    QTest::qWait(20);
    EXPECT_EQ(form.size(), QSize(598, 375));
    EXPECT_EQ(form.FrameWidth(), 600);
    EXPECT_EQ(form.FrameHeight(), 400);
    // The frame of the maximized state first, then the normal one: the
    // place follows the frame that is there at last.
    form.Frame = QMargins(0, 19, 0, 0);
    form.SetFrameGeometry(30, 40, 640, 480);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.size(), QSize(640, 461));
    form.Frame = QMargins(2, 30, 2, 2);
    form.update();
    QTest::qWait(20);
    EXPECT_EQ(form.size(), QSize(636, 448));
    // An unchanged frame leaves a size set since alone.
    form.resize(500, 300);
    form.update();
    QTest::qWait(20);
    EXPECT_EQ(form.size(), QSize(500, 300));
}

// A slow load sets the stored place long before the window shows; the frame
// that arrives after the show still places it, and so does a frame that the
// window manager corrects a moment later.
TEST(FormSize, APlaceSetLongBeforeTheShowFollowsTheFrameThatComesAfterIt)
{
    TLateFrameForm form;
    form.SetFrameGeometry(30, 40, 600, 400);
    QTest::qWait(3300);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Frame = QMargins(0, 21, 0, 4);
    form.update();
    QTest::qWait(20);
    EXPECT_EQ(form.size(), QSize(600, 375));
    form.Frame = QMargins(1, 22, 1, 5);
    form.update();
    QTest::qWait(20);
    EXPECT_EQ(form.size(), QSize(598, 373));
}

// The place the program gave is what the window's normal place reads,
// whatever frame the window manager puts around it afterwards, until the
// window is really moved or resized.
TEST(FormSize, TheNormalPlaceIsTheOneGivenUntilTheWindowReallyMoves)
{
    TLateFrameForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The frame of the maximized state, then (with no event at all) the
    // normal one, or a frame first without borders and then with them.
    for (const QMargins& later : {QMargins(1, 20, 1, 5), QMargins(0, 19, 0, 0)}) {
        form.Frame = QMargins(0, 19, 0, 0);
        form.SetFrameGeometry(30, 40, 600, 400);
        QCoreApplication::processEvents();
        form.Frame = later;
        EXPECT_EQ(form.NormalFrameGeometry(), QRect(30, 40, 600, 400));
        // Followed or not, the place stays the one given.
        form.update();
        QTest::qWait(20);
        EXPECT_EQ(form.NormalFrameGeometry(), QRect(30, 40, 600, 400));
    }
    // A frame drawn anew around the place it had: the client shifts by the
    // change of the frame's left and top.
    form.Frame = QMargins(0, 19, 0, 0);
    form.SetFrameGeometry(30, 40, 600, 400);
    QTest::qWait(3100);  // no longer followed
    form.Frame = QMargins(1, 20, 1, 5);
    form.setGeometry(form.geometry().translated(1, 1));
    EXPECT_EQ(form.NormalFrameGeometry(), QRect(30, 40, 600, 400));
    form.setGeometry(form.geometry().translated(-1, -1));
    EXPECT_EQ(form.NormalFrameGeometry(), QRect(30, 40, 600, 400));
    // Maximized and back: the normal place is still the one given.
    form.showMaximized();
    QTest::qWait(20);
    EXPECT_EQ(form.NormalFrameGeometry(), QRect(30, 40, 600, 400));
    form.showNormal();
    QTest::qWait(20);
    EXPECT_EQ(form.NormalFrameGeometry(), QRect(30, 40, 600, 400));
    // A real resize and a real move: what the window shows, with its frame.
    form.Frame = QMargins(1, 20, 1, 5);
    form.update();
    QTest::qWait(20);
    EXPECT_EQ(form.NormalFrameGeometry(), QRect(30, 40, 600, 400));
    static_cast<QWidget&>(form).resize(500, 300);
    EXPECT_EQ(form.NormalFrameGeometry(), form.geometry().marginsAdded(form.Frame));
    EXPECT_EQ(form.NormalFrameGeometry().size(), QSize(502, 325));
    form.setGeometry(QRect(QPoint(70, 80), form.size()));
    EXPECT_EQ(form.NormalFrameGeometry(), QRect(69, 60, 502, 325));
}

// The user's maximise, resize or move while the stored place still follows
// the frame wins: the frame that comes after it (the maximized state's, or
// one the window manager draws anew) never brings the stored place back. The
// window system's side is played through the window itself, as a window
// manager reports it; the form's own requests go through the form.
TEST(FormSize, TheUsersMaximiseResizeOrMoveWinsOverTheFollowedPlace)
{
    const QRect stored(30, 40, 600, 400);
    const QMargins normal(1, 21, 1, 4);
    const struct {
        const char* Name;
        std::function<void(QWindow&)> User;
        QMargins Later;
    } cases[] = {
        {"maximise", [](QWindow& w) { w.setWindowStates(Qt::WindowMaximized); }, QMargins(0, 19, 0, 0)},
        {"resize", [](QWindow& w) { w.resize(500, 300); }, QMargins(1, 22, 1, 5)},
        {"move", [](QWindow& w) { w.setPosition(120, 90); }, QMargins(2, 23, 2, 6)},
        {"resize before the frame", [](QWindow& w) { w.resize(500, 300); }, normal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLateFrameForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.SetFrameGeometry(stored.x(), stored.y(), stored.width(), stored.height());
        QTest::qWait(20);
        if (c.Later != normal) {
            form.Frame = normal;
            form.update();
            QTest::qWait(20);
            ASSERT_EQ(form.geometry(), stored.marginsRemoved(normal)) << "followed until the user acts";
        }
        c.User(*form.windowHandle());
        QTest::qWait(20);
        const QRect users = form.geometry();
        ASSERT_NE(users, stored.marginsRemoved(form.Frame));
        EXPECT_FALSE(form.FollowsFrame());
        form.Frame = c.Later;
        form.update();
        QTest::qWait(20);
        EXPECT_EQ(form.geometry(), users);
        if (std::string(c.Name) == "maximise") {
            EXPECT_TRUE(form.isMaximized());
        } else {
            EXPECT_FALSE(form.isMaximized());
            EXPECT_EQ(form.NormalFrameGeometry(), users.marginsAdded(c.Later));
        }
    }
}

// The window system's late answers to the form's own requests are no user's:
// shown maximized, given its own place at once (the way the main window
// starts), the maximized state the window system reports afterwards, and
// the normal one after it, leave the place followed, and the frame that
// comes last still places it. Only a state the form did not ask for ends it.
TEST(FormSize, OnlyAStateTheFormDidNotAskForEndsTheFollowing)
{
    TLateFrameForm form;
    form.showMaximized();
    form.setWindowState(form.windowState() & ~Qt::WindowMaximized);
    form.SetFrameGeometry(30, 40, 600, 400);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(20);
    EXPECT_TRUE(form.FollowsFrame());
    form.Frame = QMargins(1, 21, 1, 4);
    form.update();
    QTest::qWait(20);
    EXPECT_FALSE(form.isMaximized());
    EXPECT_EQ(form.geometry(), QRect(31, 61, 598, 375));
    EXPECT_EQ(form.NormalFrameGeometry(), QRect(30, 40, 600, 400));
    // Maximized and back by the form itself: followed still; maximized by
    // the user, the place is no longer followed and the maximized state's
    // frame leaves the window maximized.
    form.setWindowState(Qt::WindowMaximized);
    form.setWindowState(Qt::WindowNoState);
    QTest::qWait(20);
    EXPECT_TRUE(form.FollowsFrame());
    form.windowHandle()->setWindowStates(Qt::WindowMaximized);
    QTest::qWait(20);
    EXPECT_FALSE(form.FollowsFrame());
    form.Frame = QMargins(0, 19, 0, 0);
    form.update();
    QTest::qWait(20);
    EXPECT_TRUE(form.isMaximized());
}

// The form's own maximise while a place is followed: the window stays
// maximized whatever frame comes with the state (the followed place would
// take it out of it), and back in the normal state the place is the one
// given. On a first and a later opening of the same form.
TEST(FormSize, AWindowTheFormMaximisedKeepsItsStateWhileThePlaceIsFollowed)
{
    const QRect stored(30, 40, 600, 400);
    const QMargins normal(1, 21, 1, 4);
    TLateFrameForm form;
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        form.Frame = QMargins();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.SetFrameGeometry(stored.x(), stored.y(), stored.width(), stored.height());
        form.Frame = normal;
        form.update();
        QTest::qWait(20);
        ASSERT_EQ(form.geometry(), stored.marginsRemoved(normal));
        form.setWindowState(Qt::WindowMaximized);
        QTest::qWait(20);
        ASSERT_TRUE(form.isMaximized());
        const QRect maximised = form.geometry();
        ASSERT_NE(maximised, stored.marginsRemoved(normal));
        form.Frame = QMargins(0, 19, 0, 0);  // the maximized state's frame
        form.update();
        QTest::qWait(100);
        EXPECT_TRUE(form.isMaximized());
        EXPECT_EQ(form.geometry(), maximised);
        form.setWindowState(Qt::WindowNoState);
        form.Frame = normal;
        form.update();
        QTest::qWait(20);
        EXPECT_FALSE(form.isMaximized());
        EXPECT_EQ(form.NormalFrameGeometry(), stored);
        form.hide();
        QCoreApplication::processEvents();
    }
}

// A window manager may draw the frame anew with no event the form sees: the
// followed place still takes it, within a few of the form's polls. Given
// while shown and given before the show; on a first and a later opening.
TEST(FormSize, AFrameThatChangesWithNoEventIsFollowedAllTheSame)
{
    const QRect stored(30, 40, 600, 400);
    for (const bool beforeShow : {false, true}) {
        TLateFrameForm form;
        for (int opening = 1; opening <= 2; ++opening) {
            SCOPED_TRACE(testing::Message()
                         << (beforeShow ? "given before the show" : "given while shown") << ", opening " << opening);
            form.Frame = QMargins();
            if (beforeShow)
                form.SetFrameGeometry(stored.x(), stored.y(), stored.width(), stored.height());
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            if (!beforeShow)
                form.SetFrameGeometry(stored.x(), stored.y(), stored.width(), stored.height());
            QTest::qWait(20);
            ASSERT_TRUE(form.FollowsFrame());
            // No update, no event: only the form's own look at the frame.
            form.Frame = QMargins(1, 21, 1, 4);
            EXPECT_TRUE(QTest::qWaitFor([&] { return form.geometry() == stored.marginsRemoved(form.Frame); }, 1000))
                << "still " << form.geometry().width() << "x" << form.geometry().height();
            form.hide();
            QCoreApplication::processEvents();
        }
    }
}

TEST(FormSize, OuterSizeIncludesTheFrame)
{
    TVclForm form;
    form.SetFrameSize(300, 200);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.SetFrameSize(320, 240);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.FrameWidth(), 320);
    EXPECT_EQ(form.FrameHeight(), 240);
    EXPECT_EQ(form.FrameWidth(), form.frameGeometry().width());
    EXPECT_EQ(form.FrameHeight(), form.frameGeometry().height());
    const QMargins m = form.FrameMargins();
    EXPECT_EQ(form.width(), 320 - m.left() - m.right());
}

// Border styles without a sizing border keep the size the program gives: on
// Linux the window manager offers any window a sizing border unless its
// smallest and largest sizes are one.
TEST(FormSize, OnlySizingBordersCanBeDragged)
{
    const struct {
        TFormBorderStyle Style;
        bool Fixed;
    } cases[] = {
        {TFormBorderStyle::bsSizeable, false}, {TFormBorderStyle::bsSizeToolWin, false},
        {TFormBorderStyle::bsNone, false},     {TFormBorderStyle::bsToolWindow, true},
        {TFormBorderStyle::bsDialog, true},    {TFormBorderStyle::bsSingle, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Style));
        TVclForm form;
        form.SetBorderStyle(c.Style);
        form.resize(300, 200);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.size(), QSize(300, 200));
        ASSERT_TRUE(form.windowHandle());
        EXPECT_EQ(form.windowHandle()->minimumSize() == form.windowHandle()->maximumSize(), c.Fixed);
        // The program sizes the form as it likes, shown or not ...
        form.resize(QSize(320, 240));
        EXPECT_EQ(form.size(), QSize(320, 240));
        form.setGeometry(40, 50, 330, 250);
        EXPECT_EQ(form.geometry(), QRect(40, 50, 330, 250));
        form.SetFrameSize(form.FrameWidth() + 10, form.FrameHeight());
        EXPECT_EQ(form.size(), QSize(340, 250));
        if (c.Fixed) {
            EXPECT_EQ(form.minimumSize(), QSize(340, 250));
            EXPECT_EQ(form.maximumSize(), QSize(340, 250));
        }
        // ... where a resize from outside the form (the window system) is
        // bounded by the fixed size.
        static_cast<QWidget&>(form).resize(500, 400);
        EXPECT_EQ(form.size(), c.Fixed ? QSize(340, 250) : QSize(500, 400));
        form.hide();
    }
    // A style that gains a sizing border loses the fixed size.
    TVclForm form;
    form.SetBorderStyle(TFormBorderStyle::bsDialog);
    form.resize(200, 100);
    form.SetBorderStyle(TFormBorderStyle::bsSizeable);
    static_cast<QWidget&>(form).resize(250, 150);
    EXPECT_EQ(form.size(), QSize(250, 150));
}
