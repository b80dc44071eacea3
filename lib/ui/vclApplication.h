#pragma once
// TVCLApplication: the library's application over the Qt application object.
// It gives the program the toolkit's start-up and shut-down: Initialize,
// CreateForm (the first form is the main form; closing it ends the program),
// Run (the loop, then event 0 and Finalize), Terminate (also before Run:
// the request is kept and Run then does not start the loop), the display of
// exceptions that reach the loop, and the application's hidden window with
// its hooks.

#include "vclForms.h"
#include "winApplication.h"

#include <QApplication>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <exception>
#include <memory>
#include <vector>

class QTranslator;

// The Qt application of both programs (and of the widget tests). No exception
// may cross Qt's event loop: notify catches it and hands it to the toolkit's
// exception handler, and the loop goes on. It also runs the forms' key preview.
// The toolkit's own texts (file dialogs, standard buttons, context menus)
// in Russian, from the system's translations of Qt; false when they are not
// installed (the texts stay English then). The translator belongs to the
// application object.
QTranslator* InstallRussianToolkitTexts();

class TVclQtApplication : public QApplication {
public:
    // Installs the Russian toolkit texts.
    TVclQtApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The toolkit's OnException. Without one, an exception is reported through
// the library's report sink. An EAbort is never shown.
using TExceptionEvent = TMethod<void(const std::exception_ptr& error)>;
TExceptionEvent SetToolkitExceptionHandler(const TExceptionEvent& handler);
// What the loop does with an exception that reached it.
void HandleToolkitException(const std::exception_ptr& error) noexcept;

// The text HandleException shows: the message with a full stop when its last
// character lies above "." (so "?" gets one, "!" and ")" do not).
QString ExceptionDisplayText(const QString& message);

class TVCLApplication : public TWinApplication {
public:
    KD_CLASS(TVCLApplication)
    TVCLApplication();

    bool Terminated() override { return FTerminated.load(); }
    QString GetTitle() override;
    void SetTitle(const QString& title) override;
    // Once: the toolkit's initialisation, then CreateHandle.
    void Initialize() override;
    void Run() override;
    // Ends the loop; before Run, Run will not start it. Any thread.
    void Terminate() override;
    // Unhooks the application's window, hides every form, then the shut-down
    // of the event queue.
    void Finalize() override;
    void CreateHandle() override;
    HWND GetHandle() override { return FHandle; }
    void ProcessMessages() override;

    // The toolkit's CreateForm: makes the form, assigns the variable, runs
    // its OnCreate; the first form made becomes the main form.
    template <class T, class... Args>
    T* CreateForm(T*& variable, Args&&... args)
    {
        T* form = new T(std::forward<Args>(args)...);
        FForms.emplace_back(form);
        variable = form;
        form->DoCreate();
        if (!FMainForm)
            FMainForm = form;
        return form;
    }
    TVclForm* MainForm() const { return FMainForm.data(); }
    void SetMainForm(TVclForm* form) { FMainForm = form; }
    bool ShowMainForm() const { return FShowMainForm; }
    void SetShowMainForm(bool value) { FShowMainForm = value; }

    bool Initialized() const { return FInitialized; }
    bool Hooked() const { return FHooked; }
    bool Running() const { return FInExec; }

    // The toolkit's OnException: the message (empty when the exception has
    // none), a full stop as above, in an error box titled with the
    // application's title.
    void HandleException(const std::exception_ptr& error);
    // A box over the active window; afterwards the active window and the
    // focus are given back.
    int MessageBox(const QString& text, const QString& caption, UINT flags);

    // Called when the clipboard changes (joins the clipboard viewer chain).
    void SetClipboardNotifier(const TNotifyEvent& notifier);
    HWND NextClipboardViewer() const { return FNextViewer; }

protected:
    void Dispose() override;

private:
    static LRESULT ToolkitWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool MainWindowHook(TMessage& message);
    void HandleExceptionEvent(const std::exception_ptr& error) { HandleException(error); }
    void QuitRequested();

    bool FInitialized = false;
    TNotifyEvent FClipboardNotifier;
    HWND FNextViewer = nullptr;
    HWND FHandle = nullptr;
    bool FHooked = false;
    std::atomic<bool> FTerminated{false};
    bool FInExec = false;
    QString FTitle;
    bool FTitleSet = false;
    QPointer<TVclForm> FMainForm;
    bool FShowMainForm = true;
    std::vector<QPointer<QWidget>> FForms;
    std::unique_ptr<QApplication> FOwnedQt;  // when this object made the Qt application
    QObject FQuitContext;                    // dropped queued quits die with it
};

// Makes TVCLApplication, then optionally hides it from the taskbar and
// initialises it.
TVCLApplication* CreateVCLApplication(bool hideFromTaskbar, bool initialize);
TWinApplication* GetWinApplication();
TVCLApplication* GetVCLApplication();
// The application object when it is a TVCLApplication; makes nothing.
TVCLApplication* CurrentVCLApplication();

// The program's arguments, for the Qt application when the library has to
// make it (a program normally makes it itself before the framework's units).
void SetApplicationArguments(int argc, char** argv);

// Start-up: asserts that winApplication's factory is installed ("Duplicate
// vclApplicaton in uses" otherwise) and replaces it by one that makes
// TVCLApplication. Shut-down frees the application. Counted: the first start
// acts, the last end.
void InitializeVclApplication();
void FinalizeVclApplication();
