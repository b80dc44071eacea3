/*
 * Holds the message-box and beep seams. Each seam has a file-wide override pointer, an accessor
 * that falls back to the real implementation, and a setter that returns the previous pointer. The
 * scripted classes install themselves on construction and restore the previous seam on
 * destruction, but only while they are still in force. MB_* flags are turned into toolkit button
 * sets, kinds and default buttons, so a scripted system-style box is recorded in the same terms as
 * a toolkit dialog.
 */
#include "uiSeams.h"

#include <QApplication>

namespace {

IMessageBoxUi* GMessageBoxUi = nullptr;

class TRealBeep : public IBeep {
public:
    constexpr TRealBeep() = default;
    void Beep() override
    {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::beep();
    }
};

constinit TRealBeep GRealBeep;
IBeep* GBeepUi = nullptr;

// Indexed by TMsgDlgBtn. The last entry belongs to mbHelp, which closes nothing and gives mrNone.
constexpr int GButtonResults[MsgDlgButtonCount] = {
    mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone,
};

// The system box's buttons per MB_ type, in the system's order.
struct TFlagButtons {
    int Buttons[3];
    int Count;
};
// Indexed by the MB_TYPEMASK value 0 to 5, from MB_OK to MB_RETRYCANCEL. Count says how many
// leading slots are valid; unused slots hold 0.
constexpr TFlagButtons GFlagButtons[6] = {
    {{mbOK, 0, 0}, 1},
    {{mbOK, mbCancel, 0}, 2},
    {{mbAbort, mbRetry, mbIgnore}, 3},
    {{mbYes, mbNo, mbCancel}, 3},
    {{mbYes, mbNo, 0}, 2},
    {{mbRetry, mbCancel, 0}, 2},
};

// A type of 6 or more, which the mask allows up to 15, falls back to the MB_OK row.
const TFlagButtons& FlagButtons(unsigned flags)
{
    const unsigned type = flags & MB_TYPEMASK;
    return GFlagButtons[type < 6 ? type : 0];
}

} // namespace

int ButtonModalResult(int button)
{
    if (button < 0 || button >= MsgDlgButtonCount)
        return mrNone;
    return GButtonResults[button];
}

// An out-of-range default is treated as absent. For example, buttons mbYesNo (bits 0 and 1) with
// default mbOK (2) not in the set make the loop pick mbYes (0). An empty set gives -1, which
// ButtonModalResult turns into mrNone.
int EffectiveDefaultButton(TMsgDlgButtons buttons, int defaultButton)
{
    if (defaultButton >= 0 && defaultButton < MsgDlgButtonCount && (buttons & ButtonBit(defaultButton)))
        return defaultButton;
    for (int b = 0; b < MsgDlgButtonCount; ++b)
        if (buttons & ButtonBit(b))
            return b;
    return -1;
}

// For example, MB_YESNOCANCEL (3) gives the bits of mbYes, mbNo and mbCancel: 1|2|8 = 11.
TMsgDlgButtons ButtonsOfFlags(unsigned flags)
{
    const TFlagButtons& fb = FlagButtons(flags);
    TMsgDlgButtons set = 0;
    for (int i = 0; i < fb.Count; ++i)
        set |= ButtonBit(fb.Buttons[i]);
    return set;
}

int KindOfFlags(unsigned flags)
{
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
        return mtError;
    case MB_ICONQUESTION:
        return mtConfirmation;
    case MB_ICONWARNING:
        return mtWarning;
    case MB_ICONINFORMATION:
        return mtInformation;
    default:
        return mtCustom;
    }
}

int DefaultButtonOfFlags(unsigned flags)
{
    const TFlagButtons& fb = FlagButtons(flags);
    // MB_DEFBUTTONn sits in bits 8 to 11 as n-1, a 0-based position in the row.
    // MB_YESNO|MB_DEFBUTTON2 gives index 1, which is mbNo. MB_OK|MB_DEFBUTTON3 gives index 2, past
    // the single-button row, so it falls back to mbOK.
    const int index = int((flags & MB_DEFMASK) >> 8);
    return fb.Buttons[index < fb.Count ? index : 0];
}

IMessageBoxUi* MessageBoxUi()
{
    return GMessageBoxUi ? GMessageBoxUi : RealMessageBoxUi();
}

IMessageBoxUi* SetMessageBoxUi(IMessageBoxUi* ui)
{
    IMessageBoxUi* previous = GMessageBoxUi;
    GMessageBoxUi = ui;
    return previous;
}

TScriptedMessageBox::TScriptedMessageBox() : FPrevious(SetMessageBoxUi(this)) {}

TScriptedMessageBox::~TScriptedMessageBox()
{
    // Only undo our own installation: a later one stays in force.
    if (GMessageBoxUi == this)
        SetMessageBoxUi(FPrevious);
}

QStringList TScriptedMessageBox::Texts() const
{
    QStringList texts;
    for (const TMessageRecord& r : FRecords)
        texts.append(r.Text);
    return texts;
}

void TScriptedMessageBox::Clear()
{
    FScript.clear();
    FRecords.clear();
    FUnscripted = 0;
}

// Scripted answers are taken first in, first out, and returned as given, even when they match no
// button in the box. An empty script returns the fallback and counts the call as unscripted.
int TScriptedMessageBox::NextAnswer(int fallback)
{
    if (FScript.empty()) {
        ++FUnscripted;
        return fallback;
    }
    const int answer = FScript.front();
    FScript.pop_front();
    return answer;
}

int TScriptedMessageBox::ShowDialog(const QString& text, int kind, TMsgDlgButtons buttons, int defaultButton)
{
    TMessageRecord r;
    r.Source = TMessageRecord::Dialog;
    r.Kind = kind;
    r.Text = text;
    r.Buttons = buttons;
    r.DefaultButton = defaultButton;
    // The fallback is the result of the button the dialog starts on. For example, mbYesNo with
    // default -1 gives mbYes, which gives mrYes.
    r.Answer = NextAnswer(ButtonModalResult(EffectiveDefaultButton(buttons, defaultButton)));
    FRecords.push_back(r);
    return r.Answer;
}

int TScriptedMessageBox::MessageBox(const QString& text, const QString& caption, unsigned flags)
{
    TMessageRecord r;
    r.Source = TMessageRecord::Box;
    r.Kind = KindOfFlags(flags);
    r.Caption = caption;
    r.Text = text;
    r.Buttons = ButtonsOfFlags(flags);
    r.DefaultButton = DefaultButtonOfFlags(flags);
    r.Flags = flags;
    // For example, MB_YESNO|MB_DEFBUTTON2 falls back to mbNo, which gives mrNo.
    r.Answer = NextAnswer(ButtonModalResult(r.DefaultButton));
    FRecords.push_back(r);
    return r.Answer;
}

// ---------------------------------------------------------------------------

void Beep()
{
    BeepUi()->Beep();
}

IBeep* BeepUi()
{
    return GBeepUi ? GBeepUi : &GRealBeep;
}

IBeep* SetBeepUi(IBeep* beep)
{
    IBeep* previous = GBeepUi;
    GBeepUi = beep;
    return previous;
}

TScriptedBeep::TScriptedBeep() : FPrevious(SetBeepUi(this)) {}

TScriptedBeep::~TScriptedBeep()
{
    if (GBeepUi == this)
        SetBeepUi(FPrevious);
}
