#pragma once
// TCalcLogic: the desk calculator without its window. Strictly left to
// right (2 + 3 * 4 = is 20), one memory register, "ERROR" for a result that
// does not exist. The form feeds it button tags and the caret of its display
// and shows what it hands back.
//
// Two texts are kept apart, as on the form: Display is the number being
// entered ("0" once an operator has taken it), Shown is what the display
// window shows (the entry, or the last result, or "ERROR").

#include <QChar>
#include <QString>

#include <functional>

class TCalcLogic {
public:
    // Button tags (also the index into the form's button array).
    enum : int {
        TagMemoryMark = 0,  // hidden: the memory panel takes its place
        TagMC = 1,
        TagMR = 2,
        TagMS = 3,
        TagMPlus = 4,
        Tag7 = 5, Tag4 = 6, Tag1 = 7, Tag0 = 8,
        Tag8 = 9, Tag5 = 10, Tag2 = 11, TagComma = 12,
        Tag9 = 13, Tag6 = 14, Tag3 = 15, TagSign = 16,
        TagDel = 17,
        TagMul = 18, TagAdd = 19, TagEquals = 20,
        TagClear = 21, TagDiv = 22, TagSub = 23,
        ButtonCount = 24,
    };
    // The display holds at most this many characters.
    static constexpr int MaxDisplayLength = 15;

    TCalcLogic();

    // Everything back to the start (the form's activation): display "0",
    // accumulator 0, no pending operator, memory 0 and no memory mark.
    void Reset();

    // Leading zeros, trailing fractional zeros and a trailing separator
    // dropped; a leading separator gets a "0" in front; "" and "," are "0".
    static QString NormalizeDisplay(const QString& s);
    // Blanks (code < 33) trimmed, "," read as "."; true only when the whole
    // text converts. Empty or unconvertible: value 0 and false.
    static bool ParseCalcNumber(const QString& text, long double& value);

    // One button by tag: memory (1-4), entry (5-17), operators (18-23).
    void Press(int tag);
    void ApplyOperator(QChar op);
    void PressOperatorButton(int tag);
    void PressDigitButton(int tag);
    void MemoryOperation(int code);

    // The caret and selection of the display window before a press (0-based,
    // as the window has them); after it, Caret() is where the caret goes.
    void SetSelection(int start, int length);
    int Caret() const { return FCaret; }

    const QString& Display() const { return FDisplay; }
    const QString& Shown() const { return FShown; }
    long double Accumulator() const { return FAccumulator; }
    long double Memory() const { return FMemory; }
    // The pending operator: 0 (none), '*', '+', '-', '/' or '='.
    QChar Pending() const { return FPending; }
    // Whether the memory panel shows "M".
    bool MemoryMark() const { return FMemoryMark; }

    // The button a typed character stands for; -1 when none. Escape (27) is
    // not a button: the form closes on it.
    static int TagOfChar(QChar c);
    // The memory button for a virtual key pressed with Ctrl alone; -1 when none.
    static int TagOfCtrlKey(int vk);

    // Called for every refused key (a full display, a second separator...).
    std::function<void()> OnBeep;

private:
    void DoBeep();
    // Shows "ERROR" and starts the next number from 0.
    void SetError();
    void ShowDisplay();

    QString FDisplay;
    QString FShown;
    long double FAccumulator = 0;
    long double FMemory = 0;
    QChar FPending;
    bool FMemoryMark = false;
    // The display holds a number entered (typed or recalled) since the last operator.
    bool FEntry = false;
    int FCaret = 0;
    int FSelLength = 0;
};
