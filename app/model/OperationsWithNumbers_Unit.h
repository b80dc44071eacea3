#pragma once
// TOperationsWithNumbers: the text rules every table shares. The blank test,
// number, integer and date conversions, the key filter of the numeric cell
// box, the formula evaluator that turns a typed amount into the stored amount
// text, the rounding of totals, and the clean-up of the automatic copies.
//
// A stateless class with one global instance, created by
// OperationsWithNumbers_Unit_Initialize and freed by
// OperationsWithNumbers_Unit_Finalize.

#include <QString>
#include <QStringList>

#include <bitset>
#include <cstdint>

// The keys the numeric cell box accepts at the moment (by character code).
using TNumberKeySet = std::bitset<256>;

// What NormalizeAmount made of a typed text.
enum class TAmountStatus {
    Ok,
    TooLarge,    // longer than 17 characters: "0", and the user was told
    BadFormula,  // a division by zero or a result out of range: "0", and the user was told
};

class TOperationsWithNumbers {
public:
    // True when something is left after removing every character of code 32
    // or less from both ends.
    bool IsNotBlank(const QString& text) const;

    // The text without characters below code 33 at its ends and with every
    // "," read as "."; true when that is not empty and converts whole (see
    // ValExtended: no exponent-only, hexadecimal, "inf" or out-of-range texts).
    bool IsNumber(const QString& text) const;
    // The same reading; value 0 and false when the text is empty or does not
    // convert whole.
    bool ParseNumber(const QString& text, long double& value) const;
    // Decimal only: leading blanks, an optional sign, digits, nothing after,
    // within 32 bits; 0 for a blank text or anything else.
    int32_t ParseInteger(const QString& text) const;
    // (An integer's text is IntToWideStr's, which stands for IntToWide.)

    // The day serial of the text; 0.0 and false when it is no date: non-blank
    // and a date of the form d.M.yyyy (see ParseDateText). Also serves as
    // TOperationsWithNumbers::IsDate.
    bool ParseDate(const QString& text, double& date) const;

    // Rounds twice to nearest, halves to even: the integer part, then the
    // fraction times 10^digits (a single-precision power). 0.125 -> 0.12,
    // 0.135 -> 0.14, 2.5 to 0 digits -> 2. NaN and infinity come back as they are.
    long double RoundToDigits(uint8_t digits, long double value) const;

    // Evaluates the formula (every "," read as ".") and writes its value with
    // exactly `digits` decimals and a "," separator. False, with result empty,
    // when the formula divides by zero, nests deeper than the evaluator
    // allows, or its value leaves the extended range.
    bool EvaluateExpression(const QString& text, int digits, QString& result) const;
    // The amount text that is stored for a typed amount or formula: "0" for
    // "", " ", "=" and "("; otherwise evaluated to 2 decimals, with leading
    // zeros, trailing decimal zeros and a bare separator dropped. A result of
    // more than 17 characters, or a formula the evaluator refuses, gives "0"
    // and an error box.
    TAmountStatus NormalizeAmount(const QString& text, QString& result) const;
    // The rate text stored for a typed rate or formula: evaluated like an
    // amount, but with every decimal it has (RateText), never cut to 2.
    // "0" for "", " ", "=" and "("; a formula the evaluator refuses gives
    // "0" and an error box.
    TAmountStatus NormalizeRate(const QString& text, QString& result) const;
    // The text a rate is written with: the general 15-digit text when that
    // is the value (to within 1e-18 of it, the noise a division by a rate
    // and back leaves), otherwise every digit the value holds. So 0,6543
    // stays 0,6543, and rates divided by one rate and then by the inverse
    // come back as they were typed.
    QString RateText(long double rate) const;
    // Whether the evaluator reads the whole text as a formula, after the
    // clean-up NormalizeAmount does (blanks at the ends, a leading "=" and a
    // trailing operator dropped): only numbers, operators and parentheses,
    // each number read whole, each "(" closed, nothing left over. "", "="
    // and "(" count (they store "0"). The evaluator itself is lenient ("7abc"
    // gives 7); a typed amount is taken only when this holds, whichever way
    // the text got into the box.
    bool IsWholeFormula(const QString& text) const;

    // Whether every ")" closes an earlier "(" (counting only, by position).
    bool CountParentheses(const QString& text) const;
    // No parentheses at all, or balanced ones with no operator right inside
    // them, no "(" after ")", "," or a digit, and no ")" before "(", "," or a digit.
    bool CheckParentheses(const QString& text) const;

    // The keys the numeric box accepts when it opens: backspace, "(", ")",
    // ",", ".", "0".."9" and "=".
    void ResetNumberKeys(TNumberKeySet& keys) const;
    // Filters one key typed into the numeric box whose text is `text` with the
    // caret at `caret` (0-based). A refused key becomes code 0, some with a
    // beep. The box accepts one "=" at the very start, one separator per
    // operand (a typed "." becomes ","), operators only after an operand and
    // parentheses only as long as they stay balanced.
    void FilterNumberKey(QChar& key, const QString& text, qsizetype caret, TNumberKeySet& keys) const;

    // Keeps the newest 30 days' automatic copies of a base: deletes the
    // files of the folder itself (not of its sub-folders) that
    // CopiesToPrune (AutoCopyNames.h) names: the day's copies (yyyy-MM-dd.zip)
    // beyond the newest 30 and the copies beside older days. Other files
    // are left alone. The copy named `spare` (a name in the folder) is
    // neither counted nor deleted. False, with nothing deleted, when the
    // folder cannot be listed.
    bool DeleteOldestFiles(const QString& folder, const QString& spare = QString()) const;
};

// The global instance (asserts when the unit has not started).
TOperationsWithNumbers& OperationsWithNumbers();

// Deletes the file when it exists; true when it is gone.
bool DeleteFileIfExists(const QString& path);

// Unit start-up. Counted: the first call creates the instance, the matching
// last Finalize frees it.
void OperationsWithNumbers_Unit_Initialize();
void OperationsWithNumbers_Unit_Finalize();
