/*
 * Joins the toolkit-style application object to Qt. TVCLApplication makes a QApplication when none
 * exists and creates its own hidden window. That window's procedure handles the clipboard viewer
 * chain and the message hooks, and Run enters Qt's event loop. TVclQtApplication wraps each event
 * dispatch: key events pass through form key previewing, and any exception that escapes goes to
 * HandleToolkitException. That function cancels mouse capture and popups, then calls the handler
 * the application installed. InitializeVclApplication and FinalizeVclApplication swap the
 * application factory in and out under a count.
 */
#include "vclApplication.h"

#include "winHooks.h"
#include "wpExceptions.h"

#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include <memory>

namespace {

// Set when a TVCLApplication installs its HandleExceptionEvent. Dispose clears it only while it is
// still that one.
TExceptionEvent GToolkitExceptionHandler;
// QApplication keeps references to argc and argv for its whole lifetime, hence static storage.
// Without SetApplicationArguments, a one-element argv with a placeholder name is used.
int GArgc = 0;
char** GArgv = nullptr;
char GDefaultArg0[] = "program";
char* GDefaultArgv[] = {GDefaultArg0, nullptr};
TVCLApplication* GVclApplication = nullptr;

const char* const ToolkitWindowClass = "TApplication";

// Releases a mouse grab and closes the active popup, so an exception does not leave input
// captured. It does nothing without a widget QApplication.
void CancelMode()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

void ShowWindowProcException(const std::exception_ptr& error)
{
    HandleToolkitException(error);
}

void CreateVclApplicationFromFactory()
{
    CreateVCLApplication(true, false);
}

} // namespace

// ---------------------------------------------------------------------------

QTranslator* InstallRussianToolkitTexts()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    auto translator = std::make_unique<QTranslator>(app);
    // Looks for the Russian "qtbase" translation in Qt's translations folder. If loading or
    // installing fails, the unique_ptr frees the translator and nullptr is returned. On success,
    // the application owns the translator as its parent.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator.release();
}

TVclQtApplication::TVclQtApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    InstallRussianToolkitTexts();
}

// For key presses and releases sent to a widget, TKeyTargetScope spans the delivery.
// PreviewFormKey can consume the key, so the receiver never sees it, or supply a replacement. The
// replacement is delivered instead, and its accepted state is copied back to the original event.
// Exceptions from any handler are caught here, since they must not pass through Qt's event loop.
// They are reported, and the event counts as not handled.
bool TVclQtApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && receiver &&
            receiver->isWidgetType()) {
            auto* key = static_cast<QKeyEvent*>(event);
            TKeyTargetScope scope(receiver);
            std::unique_ptr<QKeyEvent> replacement;
            if (PreviewFormKey(static_cast<QWidget*>(receiver), key, replacement))
                return true;
            if (replacement) {
                bool result = QApplication::notify(receiver, replacement.get());
                key->setAccepted(replacement->isAccepted());
                return result;
            }
            return QApplication::notify(receiver, event);
        }
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleToolkitException(std::current_exception());
        return false;
    }
}

// Returns the previous handler so a caller can put it back.
TExceptionEvent SetToolkitExceptionHandler(const TExceptionEvent& handler)
{
    TExceptionEvent previous = GToolkitExceptionHandler;
    GToolkitExceptionHandler = handler;
    return previous;
}

// Called from the catch block in notify and from window procedures. A silent exception is dropped
// after cancel mode. Without an installed handler, the default exception message is shown.
void HandleToolkitException(const std::exception_ptr& error) noexcept
{
    try {
        CancelMode();
        if (DescribeException(error).Silent)
            return;
        if (GToolkitExceptionHandler)
            GToolkitExceptionHandler(error);
        else
            ShowExceptionMessage(error);
    } catch (...) {
        // The display itself failed: the report sink is the last resort.
        ShowExceptionMessage(std::current_exception());
    }
}

// Appends a period when the last character sorts above '.'. Characters at or below it, such as
// '.', '!', ',' and a space, are left alone. For example, "Disk full" becomes "Disk full.", while
// "Done!" and "" stay as they are.
QString ExceptionDisplayText(const QString& message)
{
    QString text = message;
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    return text;
}

// ---------------------------------------------------------------------------
// TVCLApplication

TVCLApplication::TVCLApplication()
{
    // The toolkit's application exists before anything else of it.
    if (!QCoreApplication::instance()) {
        // Used when SetApplicationArguments was never called with usable arguments.
        if (!GArgv) {
            GArgc = 1;
            GArgv = GDefaultArgv;
        }
        // Set only when this object made the QApplication. Dispose resets it last, so Qt outlives
        // the forms and the window.
        FOwnedQt = std::make_unique<TVclQtApplication>(GArgc, GArgv);
    }
    // The toolkit's own hidden window; CreateHandle hooks it.
    TWndAPI& api = TWndAPI::Class();
    TWndClass wc;
    wc.ClassName = QString::fromLatin1(ToolkitWindowClass);
    wc.WndProc = &TVCLApplication::ToolkitWindowProc;
    wc.Cursor = IDC_ARROW;
    api.RegisterClass(wc);  // already there when an earlier application made it
    TCreateWindowParams p;
    p.ClassName = wc.ClassName;
    p.Style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS;
    p.ExStyle = WS_EX_APPWINDOW;
    // GVclApplication is assigned only after the window exists. Messages sent during creation
    // therefore find no application in ToolkitWindowProc and go to DefWindowProc.
    FHandle = api.CreateWindow(p, this);
    GVclApplication = this;
    // Installs this application's handler on the Qt-level exception path, and routes
    // window-procedure exceptions to the same place.
    SetToolkitExceptionHandler(TExceptionEvent::Of<&TVCLApplication::HandleExceptionEvent>(this));
    SetWindowExceptionProc(&ShowWindowProcException);
}

// Steps in order: an assertion if a clipboard notifier is still set; the exception handler is
// cleared only if it is this application's; the forms are deleted newest first; then the window is
// destroyed, the base Dispose runs, and last the owned QApplication goes.
void TVCLApplication::Dispose()
{
    if (FClipboardNotifier)
        ReportAssertion("Remove clipboard notifier before destroy", UnitNameOfFile(__FILE__).c_str(), __LINE__);
    if (GToolkitExceptionHandler == TExceptionEvent::Of<&TVCLApplication::HandleExceptionEvent>(this))
        GToolkitExceptionHandler = TExceptionEvent();
    SetWindowExceptionProc(nullptr);
    // The forms the application made go with it, the last made first.
    for (auto it = FForms.rbegin(); it != FForms.rend(); ++it)
        delete it->data();
    FForms.clear();
    if (FHandle) {
        TWndAPI::Class().DestroyWindow(FHandle);
        FHandle = nullptr;
    }
    if (GVclApplication == this)
        GVclApplication = nullptr;
    TWinApplication::Dispose();
    FOwnedQt.reset();
}

// FTitleSet tells an explicitly set empty title apart from no title.
QString TVCLApplication::GetTitle()
{
    // The toolkit's default title is the program's name.
    return FTitleSet ? FTitle : QCoreApplication::applicationName();
}

void TVCLApplication::SetTitle(const QString& title)
{
    FTitle = title;
    FTitleSet = true;
    if (FHandle)
        TWndAPI::Class().SetWindowText(FHandle, title);
}

// Runs once; later calls return at once.
void TVCLApplication::Initialize()
{
    if (FInitialized)
        return;
    FInitialized = true;
    // The program ends when its main form closes, not with its last window.
    QApplication::setQuitOnLastWindowClosed(false);
    CreateHandle();
}

void TVCLApplication::CreateHandle()
{
    FHooked = true;
}

// A static procedure shared by every window of the class. Only the application's own window, and
// only while FHooked is set, goes through MainWindowHook. Everything else goes straight to
// DefWindowProc. On the hooked path, the after-hooks run whether or not the message was handled.
LRESULT TVCLApplication::ToolkitWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TVCLApplication* app = GVclApplication;
    if (!app || !app->FHooked || window != app->FHandle)
        return TWndAPI::Class().DefWindowProc(window, message, wParam, lParam);
    TMessage m{message, wParam, lParam, 0};
    if (!app->MainWindowHook(m))
        m.Result = TWndAPI::Class().DefWindowProc(window, message, wParam, lParam);
    HookManager().CallAfterHooks(app, window, m);
    return m.Result;
}

// On WM_DRAWCLIPBOARD, the notifier is called and the message is passed to the next viewer. On
// WM_CHANGECBCHAIN, if the removed window is our next viewer, its successor in LParam takes its
// place; otherwise the message is passed on. WM_CHANGECBCHAIN always counts as handled, so
// DefWindowProc never sees it.
bool TVCLApplication::MainWindowHook(TMessage& message)
{
    TWndAPI& api = TWndAPI::Class();
    bool handled = false;
    if (message.Msg == WM_DRAWCLIPBOARD) {
        if (FClipboardNotifier)
            FClipboardNotifier(this);
        if (FNextViewer) {
            message.Result = api.SendMessage(FNextViewer, message.Msg, message.WParam, message.LParam);
            handled = true;
        }
    } else if (message.Msg == WM_CHANGECBCHAIN) {
        if (reinterpret_cast<HWND>(message.WParam) == FNextViewer) {
            FNextViewer = reinterpret_cast<HWND>(message.LParam);
            message.Result = 0;
        } else if (FNextViewer) {
            api.SendMessage(FNextViewer, message.Msg, message.WParam, message.LParam);
        }
        handled = true;
    }
    HookManager().CallMsgHooks(this, FHandle, handled, message);
    return handled;
}

// Joins the viewer chain only when the first notifier is set, and leaves it when the notifier is
// removed. Replacing one notifier with another keeps the current place in the chain.
void TVCLApplication::SetClipboardNotifier(const TNotifyEvent& notifier)
{
    bool had = bool(FClipboardNotifier);
    FClipboardNotifier = notifier;
    if (notifier && !had) {
        FNextViewer = SetClipboardViewer(FHandle);
    } else if (!notifier && had) {
        ChangeClipboardChain(FHandle, FNextViewer);
        FNextViewer = nullptr;
    }
}

// finish fires the event and calls Finalize on both a normal and an exceptional exit; the
// exception is then rethrown.
void TVCLApplication::Run()
{
    auto finish = [this] {
        Fire(this, 0, nullptr);
        Finalize();
    };
    try {
        if (!Terminated()) {
            if (TVclForm* main = FMainForm.data(); main && FShowMainForm) {
                int command = StartupShowCommand();
                if (command == 7)
                    main->showMinimized();
                else if (command == 3)
                    main->showMaximized();
                else
                    main->show();
            }
            // The main form's OnShow or OnCreate may have ended the program.
            if (!Terminated()) {
                FInExec = true;
                // FInExec tells QuitRequested whether an exit call would reach a running loop.
                QCoreApplication::exec();
                FInExec = false;
            }
        }
    } catch (...) {
        FInExec = false;
        finish();
        throw;
    }
    finish();
}

// Modal form loops are woken so they notice the termination.
void TVCLApplication::QuitRequested()
{
    // A modal form's loop sees the request and ends with mrCancel.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TVclForm*>(w); form && form->IsModal())
            form->WakeModalLoop();
    if (FInExec)
        QCoreApplication::exit(0);
}

void TVCLApplication::Terminate()
{
    // quit() before the loop runs is lost in Qt: the flag keeps the request
    // for Run, and the queued call ends a loop that is running.
    FTerminated = true;
    QMetaObject::invokeMethod(&FQuitContext, [this] { QuitRequested(); }, Qt::QueuedConnection);
}

// FHooked is cleared first, so messages to the toolkit window go to DefWindowProc during shutdown.
// Visible top-level widgets are hidden only when a widget application exists.
void TVCLApplication::Finalize()
{
    FHooked = false;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->hide();
    TWinApplication::Finalize();
}

void TVCLApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}

// For example, a message "Disk full" becomes the box text "Disk full.", with the application title
// as caption and an error icon.
void TVCLApplication::HandleException(const std::exception_ptr& error)
{
    TExceptionInfo info = DescribeException(error);
    if (info.Silent)
        return;
    // The message as it is, empty when the exception has none.
    const QString message = QString::fromUtf8(info.Message);
    MessageBox(ExceptionDisplayText(message), GetTitle(), MB_ICONERROR);
}

// The active window and focus widget are held through QPointer, so a widget deleted while the box
// is open reads as null. TRestore's destructor reactivates them after the box returns, even when
// it throws. A right-to-left layout adds MB_RTLREADING.
int TVCLApplication::MessageBox(const QString& text, const QString& caption, UINT flags)
{
    QPointer<QWidget> active = QApplication::activeWindow();
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (QGuiApplication::layoutDirection() == Qt::RightToLeft)
        flags |= MB_RTLREADING;
    struct TRestore {
        QPointer<QWidget>& Active;
        QPointer<QWidget>& Focus;
        ~TRestore()
        {
            if (Active && Active->isVisible())
                Active->activateWindow();
            if (Focus && Focus->isVisible())
                Focus->setFocus();
        }
    } restore{active, focus};
    // The box places itself over the active window.
    return MessageBoxUi()->MessageBox(text, caption, flags);
}

// ---------------------------------------------------------------------------

TVCLApplication* CreateVCLApplication(bool hideFromTaskbar, bool initialize)
{
    auto* app = new TVCLApplication;  // the singleton holds this reference
    // The taskbar is hidden before Initialize creates the handle.
    if (hideFromTaskbar)
        HideApplicationFromTaskbar();
    if (initialize)
        app->Initialize();
    return app;
}

TWinApplication* GetWinApplication()
{
    return dynamic_cast<TWinApplication*>(GetApplication());
}

TVCLApplication* GetVCLApplication()
{
    return dynamic_cast<TVCLApplication*>(GetApplication());
}

TVCLApplication* CurrentVCLApplication()
{
    return dynamic_cast<TVCLApplication*>(CurrentApplication());
}

namespace {
int GVclStartCount = 0;
}

// Ignored when argc is 0 or less or argv is null, so the default argv stays. It only matters
// before the first TVCLApplication is built, since the constructor reads the arguments only when
// no QApplication exists.
void SetApplicationArguments(int argc, char** argv)
{
    if (argc > 0 && argv) {
        GArgc = argc;
        GArgv = argv;
    }
}

// Counted. The first call asserts that the default factory is still in force and installs this
// one; later calls only count.
void InitializeVclApplication()
{
    if (GVclStartCount > 0) {
        ++GVclStartCount;
        return;
    }
    KD_ASSERT(AppFactory() == &CreateKdApplication, "Duplicate vclApplicaton in uses");
    GVclStartCount = 1;
    SetAppFactory(&CreateVclApplicationFromFactory);
}

void FinalizeVclApplication()
{
    // The call that brings the count to zero frees the application. It restores the default
    // factory only while this module's factory is still in force.
    if (GVclStartCount == 0 || --GVclStartCount > 0)
        return;
    FreeApplication();
    if (AppFactory() == &CreateVclApplicationFromFactory)
        SetAppFactory(&CreateKdApplication);
}
