#pragma once
// The seams between the program and the person in front of it: message boxes
// and the beep. Each has a real implementation and a scripted one for tests;
// a test never waits on a dialog.
//
// GUI thread only.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <vector>

// Dialog kinds (the toolkit's message-dialog types).
enum TMsgDlgType : int {
    mtWarning = 0,
    mtError = 1,
    mtInformation = 2,
    mtConfirmation = 3,
    mtCustom = 4,  // no icon
};

// Buttons in the toolkit's order; bit N of a button set stands for button N.
enum TMsgDlgBtn : int {
    mbYes = 0,
    mbNo = 1,
    mbOK = 2,
    mbCancel = 3,
    mbAbort = 4,
    mbRetry = 5,
    mbIgnore = 6,
    mbAll = 7,
    mbNoToAll = 8,
    mbYesToAll = 9,
    mbHelp = 10,
};
constexpr int MsgDlgButtonCount = 11;

using TMsgDlgButtons = uint16_t;
constexpr TMsgDlgButtons ButtonBit(int button)
{
    return TMsgDlgButtons(1u << button);
}
constexpr TMsgDlgButtons mbOKOnly = ButtonBit(mbOK);                     // 4
constexpr TMsgDlgButtons mbYesNo = ButtonBit(mbYes) | ButtonBit(mbNo);   // 3

// Modal results (the toolkit's codes; the system box's IDOK..IDNO agree).
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// Flags of the system-style box (MessageBox): buttons, icon, default button, modality.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_TYPEMASK = 0xF,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFMASK = 0xF00,
    MB_APPLMODAL = 0x0000,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
};

// The modal result of a button (Help closes nothing: mrNone).
int ButtonModalResult(int button);
// The button the dialog starts on: the default button when it is in the set,
// else the set's first button in toolkit order (-1 for an empty set).
int EffectiveDefaultButton(TMsgDlgButtons buttons, int defaultButton);
// The buttons, icon kind and default button that MB_* flags ask for.
TMsgDlgButtons ButtonsOfFlags(unsigned flags);
int KindOfFlags(unsigned flags);  // mtCustom without an icon
int DefaultButtonOfFlags(unsigned flags);

// ---------------------------------------------------------------------------
// Message boxes

class IMessageBoxUi {
public:
    virtual ~IMessageBoxUi() = default;
    // The builder behind TMessageBoxClass: shows text with the Russian title
    // of the kind and the buttons of the set; returns the modal result.
    virtual int ShowDialog(const QString& text, int kind, TMsgDlgButtons buttons, int defaultButton) = 0;
    // A plain box with its own caption (library reports, the application's
    // message box); returns the modal result of the button chosen.
    virtual int MessageBox(const QString& text, const QString& caption, unsigned flags) = 0;
};

// The seam in force: the one installed, else the real dialogs.
IMessageBoxUi* MessageBoxUi();
// Installs ui (nullptr: the real dialogs again); returns the one installed before.
IMessageBoxUi* SetMessageBoxUi(IMessageBoxUi* ui);
// The real dialogs (MessageBoxUnit).
IMessageBoxUi* RealMessageBoxUi();

struct TMessageRecord {
    enum TSource { Dialog, Box };
    TSource Source = Dialog;
    int Kind = mtCustom;
    QString Caption;        // Box: its caption; Dialog: empty (the kind's title is fixed)
    QString Text;
    TMsgDlgButtons Buttons = 0;
    int DefaultButton = -1; // the button index asked for
    unsigned Flags = 0;     // Box only
    int Answer = mrNone;    // what the call returned
};

// Installs itself for its lifetime. Answers come from the script in order;
// once it is used up, each call answers with its default button, as a person
// pressing Enter would, and counts as unscripted.
class TScriptedMessageBox : public IMessageBoxUi {
public:
    TScriptedMessageBox();
    ~TScriptedMessageBox() override;
    TScriptedMessageBox(const TScriptedMessageBox&) = delete;
    TScriptedMessageBox& operator=(const TScriptedMessageBox&) = delete;

    void Answer(int modalResult) { FScript.push_back(modalResult); }
    void AnswerYes() { Answer(mrYes); }
    void AnswerNo() { Answer(mrNo); }

    const std::vector<TMessageRecord>& Records() const { return FRecords; }
    QStringList Texts() const;
    int UnscriptedCount() const { return FUnscripted; }
    size_t PendingAnswers() const { return FScript.size(); }
    void Clear();

    int ShowDialog(const QString& text, int kind, TMsgDlgButtons buttons, int defaultButton) override;
    int MessageBox(const QString& text, const QString& caption, unsigned flags) override;

private:
    int NextAnswer(int fallback);

    std::deque<int> FScript;
    std::vector<TMessageRecord> FRecords;
    int FUnscripted = 0;
    IMessageBoxUi* FPrevious;
};

// ---------------------------------------------------------------------------
// Beep

class IBeep {
public:
    virtual ~IBeep() = default;
    virtual void Beep() = 0;
};

// The system beep through the seam in force.
void Beep();
IBeep* BeepUi();
// Installs beep (nullptr: the real one again); returns the one installed before.
IBeep* SetBeepUi(IBeep* beep);

// Counts beeps while alive.
class TScriptedBeep : public IBeep {
public:
    TScriptedBeep();
    ~TScriptedBeep() override;
    TScriptedBeep(const TScriptedBeep&) = delete;
    TScriptedBeep& operator=(const TScriptedBeep&) = delete;

    void Beep() override { ++FCount; }
    int Count() const { return FCount; }
    void Clear() { FCount = 0; }

private:
    int FCount = 0;
    IBeep* FPrevious;
};
