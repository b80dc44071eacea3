// The printer's comparison: Russian collation whatever the environment, with
// ICU's own collator as the oracle.

#include "wpPrinterStringUtils.h"

#include "../common/TestUtils.h"
#include "VesdrinUnit.h"
#include "kdPrinterIniFile.h"
#include "kdStrings.h"
#include "wpCommandLine.h"

#include <unicode/ucol.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

// ICU directly: the Russian collator, tertiary strength, or secondary to
// ignore case.
class TIcuRussian {
public:
    explicit TIcuRussian(bool ignoreCase)
    {
        UErrorCode status = U_ZERO_ERROR;
        // ucol_open reports failure through status rather than by return, so status is checked
        // here.
        FCollator = ucol_open("ru", &status);
        EXPECT_TRUE(U_SUCCESS(status));
        // Secondary strength still separates е from ё but not a from A; tertiary separates both.
        ucol_setStrength(FCollator, ignoreCase ? UCOL_SECONDARY : UCOL_TERTIARY);
    }
    ~TIcuRussian() { ucol_close(FCollator); }
    int Compare(const QString& a, const QString& b) const
    {
        // Lengths are passed in UTF-16 units, and ICU's UCOL_LESS, UCOL_EQUAL and UCOL_GREATER
        // become -1, 0 and 1.
        return int(ucol_strcoll(FCollator, reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
                                reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size())));
    }

private:
    // Opened in the constructor and closed in the destructor.
    UCollator* FCollator;
};

TEST(CompareWide, EmptyStringsAndCase)
{
    struct {
        const char16_t* a;
        const char16_t* b;
        int sensitive, insensitive;
    } cases[] = {
        {u"", u"", 0, 0},
        {u"", u"x", -1, -1},
        {u"x", u"", 1, 1},
        {u"a", u"B", -1, -1},  // code-unit order would put "B" first
        {u"B", u"a", 1, 1},
        {u"a", u"A", -1, 0},
        {u"ёж", u"ЁЖ", -1, 0},
        {u"еж", u"ёж", -1, -1},
        {u"ёж", u"жук", -1, -1},
        {u"Яблоко", u"арбуз", 1, 1},
        {u"abc", u"abc", 0, 0},
    };
    // The environment's locale does not matter, C included.
    for (const char* locale : {"C", "C.UTF-8", "ru_RU.UTF-8"}) {
        // LC_ALL and LANG are both set to the same locale for this pass, so neither one can choose
        // the collation.
        testutil::TEnvGuard all("LC_ALL", locale);
        testutil::TEnvGuard lang("LANG", locale);
        // A fresh thread: a new collator pair under this environment.
        std::thread([&] {
            for (const auto& c : cases) {
                const QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
                // Each result is compared with exactly -1, 0 or 1, so CompareWide must return the
                // sign, not any magnitude.
                EXPECT_EQ(vesdrin::CompareWide(a, b, false), c.sensitive) << locale << " " << a.toStdString();
                EXPECT_EQ(vesdrin::CompareWide(a, b, true), c.insensitive) << locale << " " << a.toStdString();
            }
        }).join();
    }
}

TEST(CompareWide, SortsAsIcusRussianCollation)
{
    const QStringList words = {
        u"жёлудь"_qs, u"Ёлка"_qs,   u"ель"_qs,    u"елка"_qs,   u"Ежевика"_qs, u"ёрш"_qs,  u"Zebra"_qs,
        u"apple"_qs,  u"Banana"_qs, u"яблоко"_qs, u"Арбуз"_qs,  u"арба"_qs,    u"1-й"_qs,  u"10"_qs,
        u"9"_qs,      u"щи"_qs,     u"Шило"_qs,   u"э-э"_qs,    u"эхо"_qs,     u"Юла"_qs,  u"и"_qs,
        u"й"_qs,      u"Ь"_qs,      u"ъ"_qs,      u"co-op"_qs,  u"coop"_qs,    u"Über"_qs, u"uber"_qs,
    };
    for (bool ignoreCase : {false, true}) {
        SCOPED_TRACE(ignoreCase);
        TIcuRussian icu(ignoreCase);
        QStringList expected = words;
        // stable_sort keeps input order for any pair ICU calls equal, so the expected order is
        // fixed.
        std::stable_sort(expected.begin(), expected.end(),
                         [&](const QString& a, const QString& b) { return icu.Compare(a, b) < 0; });

        // It is never named again; only its lifetime, spanning the sorting and finding below, can
        // affect them.
        TPrinterNameCompare compare;  // the printer's comparison for the library's lists
        RefPtr<TStringList> list = MakeRef<TStringList>();
        // Case sensitivity is set before SetSorted, so the sort already uses it.
        list->SetCaseInsensitive(ignoreCase);
        for (const QString& w : words)
            list->Add(w);
        list->SetSorted(true);
        QStringList sorted;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            sorted.append(list->GetString(i));
        EXPECT_EQ(sorted, expected);

        int32_t index = -1;
        EXPECT_TRUE(list->Find(u"Ёлка"_qs, index));
        EXPECT_EQ(list->GetString(index), u"Ёлка");
        // "ёлка" differs from "Ёлка" only in case, so it is found only at secondary strength.
        EXPECT_EQ(list->Find(u"ёлка"_qs, index), ignoreCase) << "case matters only when asked";
        for (const QString& a : words)
            for (const QString& b : words) {
                const int r = icu.Compare(a, b);
                // ICU's result is reduced to its sign, then checked for all 28 × 28 pairs. ASSERT
                // stops at the first pair that differs.
                ASSERT_EQ(vesdrin::CompareWide(a, b, ignoreCase), r < 0 ? -1 : r > 0 ? 1 : 0)
                    << a.toStdString() << " " << b.toStdString();
            }
    }
}

// Under the printer's start-up, names are matched by collation: a key
// spelt with a decomposed letter (и + combining breve for й) and in capitals
// is the key; one without the breve is another. "старый_слой" lands in the
// same bucket of the ini's and the command line's hash as the key.
TEST(CompareWide, ThePrintersIniStringListsAndCommandLineMatchNamesByIt)
{
    TPrinterNameCompare compare;
    const QString key = u"свой_ключ"_qs;
    const struct {
        QString name;
        bool found;
    } lookups[] = {
        {key, true},
        {u"СВОИ\u0306_КЛЮЧ"_qs, true},
        {u"свои_ключ"_qs, false},
        {u"старый_слой"_qs, false},
    };

    RefPtr<vesdrin::TIniFile> ini = vesdrin::TIniFile::Create();
    ini->WriteString(u"Printing"_qs, key, u"1"_qs);
    RefPtr<TStringList> sorted = MakeRef<TStringList>(), unsorted = MakeRef<TStringList>();
    sorted->SetCaseInsensitive(true);
    sorted->SetSorted(true);
    // The unsorted list is searched entry by entry, the sorted one by ordered search. Both must
    // give the same answers.
    unsorted->SetCaseInsensitive(true);
    for (TStringList* list : {sorted.get(), unsorted.get()})
        for (const QString& s : {u"ёж"_qs, key, u"яблоко"_qs})
            list->Add(s);
    RefPtr<TStringList> tokens = MakeRef<TStringList>();
    RefPtr<TCommandsStorage> options = MakeRef<TCommandsStorage>();
    // The option's name is the key, and 5 is its value.
    ParseCommandLine(u"Vesdrin -"_qs + key + u" 5"_qs, *tokens, *options);

    for (const auto& l : lookups) {
        SCOPED_TRACE(l.name.toStdString());
        // The default "-" tells a missing key from the stored "1".
        EXPECT_EQ(ini->ReadString(u"Printing"_qs, l.name, u"-"_qs), l.found ? u"1"_qs : u"-"_qs);
        EXPECT_EQ(sorted->IndexOf(l.name) >= 0, l.found);
        EXPECT_EQ(unsorted->IndexOf(l.name) >= 0, l.found);
        EXPECT_EQ(options->HasOption(l.name), l.found);
    }
}

TEST(CompareWide, CaseMappingIsTheLibrarys)
{
    const QString text = u"Ёжик в Тумане STRAßE"_qs;
    EXPECT_EQ(vesdrin::LowerCaseW(text), WideLowerCase(text));
    // ß has no separate lowercase form and stays as it is.
    EXPECT_EQ(vesdrin::LowerCaseW(text), u"ёжик в тумане straße");
    // The result holds just the 4 characters from index 0, upper-cased, not the whole text.
    EXPECT_EQ(vesdrin::ChangeCaseW(text, 0, 4, ccUpper), u"ЁЖИК");
    // Index 7 is the Т after "Ёжик в ", and 6 characters give "Тумане", lower-cased.
    EXPECT_EQ(vesdrin::LowerCaseSubW(text, 7, 6), u"тумане");
}

} // namespace
