// The settings file of a database and the last-user file: methods of
// TSaveLoadBaseClass. Both files are rewritten from scratch through
// TIniFile::SaveToFile (temporary file and rename).

#include "SaveLoadBase.h"
#include "SaveLoadInternal.h"

#include "AmountText.h"
#include "ModelMessages.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "PathBaseUnit.h"

#include "kdIniFile.h"
#include "wpFileUtils.h"

#include <QSize>

#include <optional>

namespace {

// Both the settings file of a base and the last-user file carry this name; only their folders
// differ (the base folder or the shared folder).
const QString SettingsName = QStringLiteral("Corvello.ini");

QString S(const char* text)
{
    return QString::fromLatin1(text);
}

// Ties one operation grid to its ini names. Entry k of GridSections matches index k of WidthsFor,
// DefaultWidths and ColumnWidths in TSettingsValues.
struct TGridSection {
    TDataGrid* View;
    const char* WidthSection;
    const char* ModeKey;
    const char* ArrayKey;
};

// Built anew from MyType() on each call, in a fixed order: expenses, income, debts, expense plans,
// income plans.
std::vector<TGridSection> GridSections()
{
    TMyType& my = MyType();
    return {{&my.RashodView, "RashodGridWidthCol", "FilterRashod", "FilterRashodArray"},
            {&my.DohodView, "DohodGridWidthCol", "FilterDohod", "FilterDohodArray"},
            {&my.DolgView, "DolgGridWidthCol", "FilterDolg", "FilterDolgArray"},
            {&my.PlanView, "PlanRashodGridWidthCol", "FilterPlanRashod", "FilterPlanRashodArray"},
            {&my.PlanDohodView, "PlanDohodGridWidthCol", "FilterPlanDohod", "FilterPlanDohodArray"}};
}

// Index p here matches v.Pages[p].
const char* const PageSections[4] = {"RashodPage", "DohodPage", "PlanRashodPage", "PlanDohodPage"};

// A tables' width stored beyond this is no screen's: the widths are judged
// for the window instead.
constexpr int MaxStoredGridWidth = 32767;

// A TAB would split the value on reading; a line break is the ini's to guard.
QString FilterText(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return out;
}

// A missing bound and -1 both mean no limit on that side.
bool OpenSumBound(const std::optional<long double>& bound)
{
    return !bound || *bound == -1;
}

// -1 and (as files of earlier versions wrote it) an empty piece leave the
// side open; a piece that is no number reads as 0.
std::optional<long double> ReadSumBound(const QString& piece)
{
    if (piece.isEmpty())
        return std::nullopt;
    long double v = 0;
    if (!OperationsWithNumbers().ParseNumber(piece, v))
        return 0.0L;
    if (v == -1)
        return std::nullopt;
    return v;
}

// False while no base folder is set: SaveSettings then writes nothing, and LoadSettings falls back
// to every default.
bool SettingsPath(QString& path)
{
    const QString folder = MyType().BaseFolder;
    if (folder.isEmpty())
        return false;
    path = JoinPath(folder, SettingsName);
    return true;
}

// Derived from DataRoot rather than the base, so every base shares one last-user file.
bool LastUserPath(QString& path)
{
    const QString shared = PathBase().SharedFolder(MyType().DataRoot);
    if (shared.isEmpty())
        return false;
    path = JoinPath(shared, SettingsName);
    return true;
}

bool SaveIni(TIniFile& ini, const QString& path)
{
    // A settings file that could not be read (or lies in a base that could
    // not) is never written over; the user heard of it at the load.
    if (SaveLoadDetail::IsHeld(path))
        return false;
    // A new base may have no folder yet; without this its first save would fail.
    if (!IsExistingFolder(ExtractFolder(path)))
        CreateFolderPath(ExtractFolder(path));
    QString error;
    if (ini.SaveToFile(path, &error))
        return true;
    SaveFailed(path, error);
    return false;
}

} // namespace

// The mode is always written, but the array only for mode 6, as eight TAB-ended pieces: two dates,
// two sums, then kind, name, purse and user. A custom filter that limits nothing (no dates, sums
// -1, empty texts) writes 0 under the mode key instead, so it loads as no filter.
void TSaveLoadBaseClass::WriteFilter(TIniFile& ini, const QString& section, const QString& modeKey,
                                     const TDataGrid& view, const QString& arrayKey)
{
    ini.WriteInteger(section, modeKey, view.FilterMode);
    if (view.FilterMode != 6)
        return;
    const TCustomFilterValues& f = view.CustomFilter;
    QString text;
    const auto add = [&text](const QString& piece) { text += piece + QLatin1Char('\t'); };
    add(f.DateFrom ? DateText(*f.DateFrom) : QString());
    add(f.DateTo ? DateText(*f.DateTo) : QString());
    // An open sum bound is the dialog's -1.
    add(FormatGeneral(f.SumFrom.value_or(-1)));
    add(FormatGeneral(f.SumTo.value_or(-1)));
    add(FilterText(f.Kind));
    add(FilterText(f.Name));
    add(FilterText(f.Purse));
    add(FilterText(f.User));
    const bool open = !f.DateFrom && !f.DateTo && OpenSumBound(f.SumFrom) && OpenSumBound(f.SumTo) &&
                      f.Kind.isEmpty() && f.Name.isEmpty() && f.Purse.isEmpty() && f.User.isEmpty();
    if (!open)
        ini.WriteString(section, arrayKey, text);
    else
        ini.WriteInteger(section, modeKey, 0);
}

// CustomFilter is replaced only when mode 6 comes with text; any other mode leaves the view's
// previous custom filter untouched.
void TSaveLoadBaseClass::ReadFilter(const TIniFile& ini, TDataGrid& view, const QString& section,
                                    const QString& arrayKey, const QString& modeKey)
{
    int mode = ini.ReadInteger(section, modeKey, 0);
    if (mode < 0 || mode > 6)
        mode = 0;  // a hand-edited file: no filter rather than an unknown one
    if (mode == 6) {
        // Read with its TABs: empty leading values (no dates) keep their places.
        const QString text = ini.ReadTabbedString(section, arrayKey, QString());
        // Mode 6 without its array has nothing to filter by, so it falls back to 0.
        if (text.isEmpty()) {
            mode = 0;
        } else {
            TCustomFilterValues f;
            // Each piece ends with a TAB, so the split leaves one empty piece at the end: "a\tb\t"
            // gives ["a","b",""], which becomes ["a","b"].
            QStringList pieces = text.split(QLatin1Char('\t'));
            if (!pieces.isEmpty() && pieces.last().isEmpty() && text.endsWith(QLatin1Char('\t')))
                pieces.removeLast();
            // Example: ten pieces; pieces 8 and 9 are joined onto piece 7 with TABs, so the user
            // text keeps them.
            while (pieces.size() > 8) {  // the rest after the eighth piece stays in the last one
                pieces[7] += QLatin1Char('\t') + pieces[8];
                pieces.removeAt(8);
            }
            // Pads a short list with empty pieces, so missing pieces read as open bounds and empty
            // texts.
            pieces.resize(8);
            double d = 0;
            if (!pieces[0].isEmpty() && ParseDateText(pieces[0], d))
                f.DateFrom = d;
            if (!pieces[1].isEmpty() && ParseDateText(pieces[1], d))
                f.DateTo = d;
            f.SumFrom = ReadSumBound(pieces[2]);
            f.SumTo = ReadSumBound(pieces[3]);
            f.Kind = pieces[4];
            f.Name = pieces[5];
            f.Purse = pieces[6];
            f.User = pieces[7];
            view.CustomFilter = f;
        }
    }
    view.FilterMode = mode;
}

void TSaveLoadBaseClass::ReadFilters(const TIniFile& ini)
{
    std::vector<TGridSection> grids = GridSections();
    // Income plans before expense plans, as the program always read them.
    std::swap(grids[3], grids[4]);
    for (const TGridSection& g : grids)
        ReadFilter(ini, *g.View, S("Filter"), S(g.ArrayKey), S(g.ModeKey));
}

// madeFor is the grid width the widths were stored for. When it lies in 1..32767 it replaces
// gridWidth as the bound. Any column width below 1, or a total more than 20 over the bound, clears
// every width and returns false. Example: bound 800 with a sum of 830 gives 810 > 800 and is
// rejected; a sum of 815 passes.
bool TSaveLoadBaseClass::ReadGridColumnWidths(const TIniFile& ini, TDataGrid& view, const QString& section,
                                              int gridWidth, int& madeFor)
{
    madeFor = ini.ReadInteger(section, S("GridWidth"), 0);
    if (madeFor < 1 || madeFor > MaxStoredGridWidth)
        madeFor = 0;
    else
        gridWidth = madeFor;
    const int count = view.ColCount();
    view.ColWidths.assign(size_t(count), 0);
    // 64-bit, so many large stored widths cannot overflow the total.
    int64_t sum = 0;
    bool tooSmall = false;
    for (int i = 0; i < count; ++i) {
        const int width = ini.ReadInteger(section, QString::number(i), 0);
        if (width < 1) {
            tooSmall = true;
            break;
        }
        view.ColWidths[size_t(i)] = width;
        sum += width;
    }
    if (tooSmall || sum - 20 > gridWidth) {
        view.ColWidths.assign(size_t(count), 0);  // the page layout applies its defaults
        madeFor = 0;
        return false;
    }
    return true;
}

// values.GridWidth must already be adjusted for the window's final size, which LoadSettings does
// before calling this. DefaultWidths[i] true means the layout supplies that grid's widths.
void TSaveLoadBaseClass::ReadColumnWidths(const TIniFile& ini, TSettingsValues& values)
{
    const std::vector<TGridSection> grids = GridSections();
    for (size_t i = 0; i < grids.size(); ++i)
        values.DefaultWidths[i] =
            !ReadGridColumnWidths(ini, *grids[i].View, S(grids[i].WidthSection), values.GridWidth, values.WidthsFor[i]);
}

// The ini is cleared, so only the keys written below survive in the file. Size and position are
// written only for a window that is not maximized.
bool TSaveLoadBaseClass::SaveSettings()
{
    QString path;
    if (!SettingsPath(path))
        return false;
    TSettingsValues v;
    Host<ISettingsHost>().Collect(v);
    auto ini = TIniFile::Create();
    ini->Clear();
    const QString mf = S("MainForm");
    ini->WriteBool(mf, S("Maximized"), v.Maximized);
    if (!v.Maximized) {
        ini->WriteInteger(mf, S("Width"), v.Width);
        ini->WriteInteger(mf, S("Height"), v.Height);
        ini->WriteInteger(mf, S("Left"), v.Left);
        ini->WriteInteger(mf, S("Top"), v.Top);
    }
    const QString an = S("Analis");
    ini->WriteString(an, S("DataS"), v.DataS);
    ini->WriteString(an, S("DataDo"), v.DataDo);
    ini->WriteString(an, S("Vid"), v.Vid);
    ini->WriteString(an, S("Format"), v.Format);
    ini->WriteString(an, S("VidChart"), v.VidChart);
    ini->WriteBool(S("PurseDefaultCheckBox"), S("Default"), v.PurseDefault);
    for (int p = 0; p < 4; ++p) {
        ini->WriteInteger(S(PageSections[p]), S("GridHeight"), v.Pages[p].GridHeight);
        ini->WriteInteger(S(PageSections[p]), S("VidGridHeight"), v.Pages[p].VidGridHeight);
        ini->WriteInteger(S(PageSections[p]), S("VidGridTop"), v.Pages[p].VidGridTop);
    }
    const std::vector<TGridSection> grids = GridSections();
    for (size_t k = 0; k < grids.size(); ++k) {
        const TGridSection& g = grids[k];
        // Widths from the host win; when it gives none, the grid's own ColWidths are used. A
        // column beyond the vector is written as 0, which makes ReadGridColumnWidths reject the
        // whole set.
        const std::vector<int>& widths = v.ColumnWidths[k].empty() ? g.View->ColWidths : v.ColumnWidths[k];
        for (int i = 0; i < g.View->ColCount(); ++i)
            ini->WriteInteger(S(g.WidthSection), QString::number(i), size_t(i) < widths.size() ? widths[size_t(i)] : 0);
        // Without this key, a load bounds the widths by the current grid width.
        if (v.WidthsFor[k] > 0)
            ini->WriteInteger(S(g.WidthSection), S("GridWidth"), v.WidthsFor[k]);
    }
    ini->WriteInteger(S("LowerPanel"), S("Height"), v.LowerPanelHeight);
    ini->WriteInteger(S("LowerPanel"), S("Top"), v.LowerPanelTop);
    for (const TGridSection& g : GridSections())
        WriteFilter(*ini, S("Filter"), S(g.ModeKey), *g.View, S(g.ArrayKey));
    // Returns false without writing when the path is held.
    return SaveIni(*ini, path);
}

void TSaveLoadBaseClass::LoadSettings()
{
    QString path;
    auto ini = TIniFile::Create();
    if (SettingsPath(path)) {
        TIniLoadResult result = TIniLoadResult::Loaded;
        // Only an unreadable file is held. A missing or damaged one is simply rewritten by the
        // next SaveSettings.
        ini->LoadFromFile(path, &result);  // missing, unreadable or damaged: every default applies
        if (result == TIniLoadResult::Unreadable)
            SaveLoadDetail::Hold(path, ini->LastLoadErrorCode());
    }
    TSettingsValues v;  // maximized unless the window says otherwise
    ISettingsHost& host = Host<ISettingsHost>();
    // The host's current values are the defaults for every key that is missing.
    host.Collect(v);

    const QString mf = S("MainForm");
    // The size before stored values apply, kept for the adjustment below.
    const QSize shown(v.Width, v.Height);
    v.Width = ini->ReadInteger(mf, S("Width"), v.Width);
    v.Height = ini->ReadInteger(mf, S("Height"), v.Height);
    // Without a stored position the window is centred: screen width 1920 and window width 1200
    // give a left of 360.
    v.Left = ini->ReadInteger(mf, S("Left"), (v.ScreenWidth - v.Width) / 2);
    v.Top = ini->ReadInteger(mf, S("Top"), (v.ScreenHeight - v.Height) / 2);
    v.Maximized = ini->ReadBool(mf, S("Maximized"), true);
    // The widths and heights below are judged for the size the window is
    // about to take, not the one it has while it is still being shown.
    if (shown.width() > 0 && shown.height() > 0) {
        // Example: shown at 1000x700, then maximized on a 1920x1080 screen, the grid width grows
        // by 920 and the notebook height by 380. A shrinking height stops at 0.
        const QSize final = v.Maximized ? QSize(v.ScreenWidth, v.ScreenHeight) : QSize(v.Width, v.Height);
        if (final.width() > 0 && final.height() > 0) {
            v.GridWidth += final.width() - shown.width();
            v.NotebookClientHeight = std::max(0, v.NotebookClientHeight + final.height() - shown.height());
        }
    }

    const QString an = S("Analis");
    const double today = TodayDate();
    double d = 0;
    // Without stored dates the range is the last 30 days up to today.
    const QString from = ini->ReadString(an, S("DataS"), DateText(today - 30));
    const QString to = ini->ReadString(an, S("DataDo"), DateText(today));
    // Only a valid date reaches the picker; otherwise it keeps its day.
    if (ParseDateText(from, d))
        v.DataS = DateText(d);
    if (ParseDateText(to, d))
        v.DataDo = DateText(d);
    v.Vid = ini->ReadString(an, S("Vid"), v.Vid);
    v.Format = ini->ReadString(an, S("Format"), v.Format);
    v.VidChart = ini->ReadString(an, S("VidChart"), v.VidChart);
    v.PurseDefault = ini->ReadBool(S("PurseDefaultCheckBox"), S("Default"), true);

    // A stored height below 250 is raised: 180 becomes 250.
    v.LowerPanelHeight = std::max(250, ini->ReadInteger(S("LowerPanel"), S("Height"), 250));
    // Divides first: a height of 700 gives 233 * 2 = 466.
    const int twoThirds = v.NotebookClientHeight / 3 * 2;
    const int kindDefaults[4] = {v.Pages[0].VidGridHeight, v.Pages[0].VidGridHeight, v.Pages[2].VidGridHeight,
                                 twoThirds};
    for (int p = 0; p < 4; ++p) {
        v.Pages[p].VidGridTop = ini->ReadInteger(S(PageSections[p]), S("VidGridTop"), twoThirds);
        v.Pages[p].VidGridHeight = ini->ReadInteger(S(PageSections[p]), S("VidGridHeight"), kindDefaults[p]);
    }
    // The widths need the adjusted GridWidth, and the filters go straight into the views;
    // host.Apply comes last, with every value read.
    ReadColumnWidths(*ini, v);
    ReadFilters(*ini);
    host.Apply(v);
}

bool TSaveLoadBaseClass::SaveLastUser()
{
    QString path;
    if (!LastUserPath(path))
        return false;
    auto ini = TIniFile::Create();
    // A fresh ini that holds only this key; SaveIni refuses a held path here too.
    ini->WriteString(S("User"), S("LastUser"), MyType().UserName);
    return SaveIni(*ini, path);
}

bool TSaveLoadBaseClass::LoadLastUser(QString& name)
{
    // Cleared first, so a false return leaves the name empty.
    name.clear();
    QString path;
    if (!LastUserPath(path) || !IsExistingFile(path))
        return false;
    auto ini = TIniFile::Create();
    // The load result is not checked: an existing but unreadable file still returns true, with an
    // empty name.
    ini->LoadFromFile(path);
    name = ini->ReadString(S("User"), S("LastUser"), QString());
    return true;
}
