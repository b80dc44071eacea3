// Virtual keys from Qt key events. The Russian letters are checked against
// the keyboard layouts of the X keyboard extension (xkb-data) and the keysym
// table of X11 (x11proto-dev): a letter gives the virtual key of the Latin
// key in the same place.
#include "winKeys.h"

#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Keypad stands for the keypad modifier: with it the same Qt key can give a numpad virtual key, as
// Key_5 gives '5' without and VK_NUMPAD5 with, while Key_Enter gives 13 either way; a Vk of 0
// means no virtual key, as for Key_VolumeUp.
TEST(VirtualKeys, QtKeysTable)
{
    struct {
        int Key;
        bool Keypad;
        uint16_t Vk;
    } cases[] = {
        {Qt::Key_A, false, 'A'},           {Qt::Key_Z, false, 'Z'},          {Qt::Key_0, false, '0'},
        {Qt::Key_9, false, '9'},           {Qt::Key_F1, false, VK_F1},       {Qt::Key_F10, false, VK_F10},
        {Qt::Key_F24, false, VK_F24},      {Qt::Key_Return, false, 13},      {Qt::Key_Enter, false, 13},
        {Qt::Key_Escape, false, 27},       {Qt::Key_Tab, false, 9},          {Qt::Key_Backtab, false, 9},
        {Qt::Key_Backspace, false, 8},     {Qt::Key_Space, false, 32},       {Qt::Key_Delete, false, 46},
        {Qt::Key_Insert, false, 45},       {Qt::Key_Left, false, 37},        {Qt::Key_Up, false, 38},
        {Qt::Key_Right, false, 39},        {Qt::Key_Down, false, 40},        {Qt::Key_Home, false, 36},
        {Qt::Key_End, false, 35},          {Qt::Key_PageUp, false, 33},      {Qt::Key_PageDown, false, 34},
        {Qt::Key_Shift, false, 16},        {Qt::Key_Control, false, 17},     {Qt::Key_Alt, false, 18},
        {Qt::Key_Minus, false, 0xBD},      {Qt::Key_Equal, false, 0xBB},     {Qt::Key_Semicolon, false, 0xBA},
        {Qt::Key_5, true, VK_NUMPAD5},     {Qt::Key_Plus, true, VK_ADD},     {Qt::Key_Minus, true, VK_SUBTRACT},
        {Qt::Key_Asterisk, true, VK_MULTIPLY}, {Qt::Key_Slash, true, VK_DIVIDE}, {Qt::Key_Period, true, VK_DECIMAL},
        {Qt::Key_Enter, true, VK_RETURN},  {Qt::Key_Home, true, VK_HOME},    {Qt::Key_VolumeUp, false, 0},
    };
    // The Qt key is printed in hex on failure, so the row of the table that broke can be found.
    for (const auto& c : cases)
        EXPECT_EQ(VirtualKeyFromQtKey(c.Key, c.Keypad), c.Vk) << std::hex << c.Key;

    // VirtualKeyOf takes the keypad flag from the event's KeypadModifier, so it must agree with
    // the table's keypad Key_5 row.
    QKeyEvent keypadFive(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier, "5");
    EXPECT_EQ(VirtualKeyOf(keypadFive), VK_NUMPAD5);
    // Keyboard modifiers and mouse buttons fold into one shift-state set; the button argument can
    // be left out, as the Alt case shows.
    EXPECT_EQ(ShiftStateFromModifiers(Qt::ShiftModifier | Qt::ControlModifier, Qt::LeftButton),
              ssShift | ssCtrl | ssLeft);
    EXPECT_EQ(ShiftStateFromModifiers(Qt::AltModifier), ssAlt);
    // Round trip: each virtual key turned into a Qt key and back must come out unchanged, across
    // letters, digits, function, editing, arrow and punctuation keys.
    for (uint16_t vk : {uint16_t('A'), uint16_t('7'), VK_F9, VK_DELETE, VK_RETURN, VK_LEFT, VK_OEM_4})
        EXPECT_EQ(VirtualKeyFromQtKey(QtKeyFromVirtualKey(vk)), vk) << vk;
}

// key name -> first keysym of a section of an xkb symbols file
QHash<QString, QString> XkbSection(const QString& file, const QString& section)
{
    QHash<QString, QString> keys;
    QFile f(file);
    // An unreadable file or an absent section gives an empty hash, which the Russian test takes as
    // missing data and skips.
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    QString text = QString::fromLatin1(f.readAll());
    int start = text.indexOf("xkb_symbols \"" + section + "\"");
    if (start < 0)
        return keys;
    // The section ends at the first line beginning with '};' after its header; only that slice is
    // searched, so keys of other sections of the same file are not picked up.
    int end = text.indexOf("\n};", start);
    // Captures the key name and the first keysym of its first group, the unshifted level: a line
    // such as key <AB01> { [ z, Z ] }; gives AB01 → z.
    QRegularExpression key(R"(key\s+<(\w+)>\s*\{\s*\[\s*(\w+))");
    for (auto it = key.globalMatch(text.mid(start, end - start)); it.hasNext();) {
        auto m = it.next();
        keys.insert(m.captured(1), m.captured(2));
    }
    return keys;
}

// keysym name -> code point, from the comments of keysymdef.h
QHash<QString, int> KeysymCodePoints()
{
    QHash<QString, int> points;
    QFile f("/usr/include/X11/keysymdef.h");
    if (!f.open(QIODevice::ReadOnly))
        return points;
    // Only defines with a U+ comment match, so keysyms without one are absent; the XK_ prefix is
    // dropped so the names match those in the xkb files.
    QRegularExpression line(R"(#define XK_(\w+)\s+0x[0-9a-fA-F]+\s*/\*\s*U\+([0-9A-Fa-f]{4,6}))");
    for (auto it = line.globalMatch(QString::fromLatin1(f.readAll())); it.hasNext();) {
        auto m = it.next();
        points.insert(m.captured(1), m.captured(2).toInt(nullptr, 16));
    }
    return points;
}

// A US keysym to the Windows virtual key of its key: a single letter gives its upper-case code, so
// q gives 'Q'; the listed punctuation keysyms give their OEM keys; anything else gives 0, which
// the test rejects.
uint16_t WindowsVkOfUsKeysym(const QString& sym)
{
    if (sym.size() == 1 && sym[0].isLetter())
        return uint16_t(sym[0].toUpper().unicode());
    static const QHash<QString, uint16_t> oem = {
        {"bracketleft", VK_OEM_4}, {"bracketright", VK_OEM_6}, {"semicolon", VK_OEM_1},
        {"apostrophe", VK_OEM_7},  {"comma", VK_OEM_COMMA},     {"period", VK_OEM_PERIOD},
        {"grave", VK_OEM_3},       {"slash", VK_OEM_2},         {"backslash", VK_OEM_5},
    };
    return oem.value(sym, 0);
}

TEST(VirtualKeys, RussianLettersGiveTheLatinKeyInTheSamePlace)
{
    QHash<QString, QString> ru = XkbSection("/usr/share/X11/xkb/symbols/ru", "common");
    QHash<QString, QString> us = XkbSection("/usr/share/X11/xkb/symbols/us", "basic");
    QHash<QString, int> points = KeysymCodePoints();
    if (ru.isEmpty() || us.isEmpty() || points.isEmpty())
        GTEST_SKIP() << "xkb-data or x11proto-dev missing";
    int letters = 0;
    // Only keys whose first keysym is a Cyrillic letter and that the US layout also defines are
    // checked; the other keys of the Russian section are skipped.
    for (auto it = ru.cbegin(); it != ru.cend(); ++it) {
        if (!it.value().startsWith("Cyrillic_") || !us.contains(it.key()))
            continue;
        int lower = points.value(it.value(), 0);
        // A Cyrillic keysym with no code point in keysymdef.h leaves nothing to test, so it stops
        // the test.
        ASSERT_NE(lower, 0) << it.value().toStdString();
        uint16_t expected = WindowsVkOfUsKeysym(us.value(it.key()));
        // 0 means the US key holds neither a letter nor one of the punctuation keysyms
        // WindowsVkOfUsKeysym knows.
        ASSERT_NE(expected, 0) << it.key().toStdString();
        // Qt reports a letter key as the upper-case letter; accept both.
        int upper = QChar(lower).toUpper().unicode();
        EXPECT_EQ(VirtualKeyFromQtKey(upper), expected) << it.value().toStdString();
        EXPECT_EQ(VirtualKeyFromQtKey(lower), expected) << it.value().toStdString();
        ++letters;
    }
    // Each checked key is counted, so a missing or extra letter shows as a wrong total.
    EXPECT_EQ(letters, 33) << "the whole alphabet, ё included";
}

} // namespace
