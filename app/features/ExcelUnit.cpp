/*
 * Hands the shown table to the export program and watches the run. ExportTable saves the view's
 * table file (not for the analysis grid) and makes the hand-off folder. It refuses files in that
 * folder that are not ours, then has WriteExportHandOff write the job ini and WriteUnloadedRows
 * write the row file. Last it arms and starts the helper. The helper is one TWatchedProgram held
 * in the unit state, shared by ExportTable, the timer tick, WatchArmed and HelperPid. The counted
 * ExcelUnit_Initialize must run before ExcelClass() or State() is used, since both assert
 * otherwise.
 */
#include "ExcelUnit.h"

#include "HandOffFiles.h"
#include "HandOffWatch.h"
#include "HandOffTexts.h"
#include "ModelMessages.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "kdAtomicFile.h"
#include "kdIniFile.h"
#include "kdTextLiteral.h"
#include "wpExceptions.h"
#include "wpFileUtils.h"
#include "wpStringUtils.h"

#include <QStackedWidget>
#include <QTimer>

#include <memory>

namespace {

using namespace HandOffTexts;

// Holds the one watched helper program; its timer calls ExportWatchTimer once prepared.
struct TExcelUnitState {
    TWatchedProgram Helper;
};

TExcelClass* GExcelClass = nullptr;
std::unique_ptr<TExcelUnitState> GState;
// Counts Initialize calls: only the first one creates the class and state, and only the matching
// last Finalize frees them.
int GInitCount = 0;

TExcelUnitState& State()
{
    KD_ASSERT(GState != nullptr, "the unit is not started");
    return *GState;
}

// The page on show; the view's own page when there is no notebook yet.
int PageOfView(const TDataGrid& view)
{
    // Once the notebook exists, the page on show decides the export layout, not the view's own
    // tag.
    if (QStackedWidget* notebook = MyTypeUi().MainNotebook)
        return notebook->currentIndex();
    return PageOfTag(view.Tag);
}

// Little-endian, low byte first: a length of 300 (0x12C) appends 2C 01 00 00.
void AppendLength(QByteArray& bytes, int32_t length)
{
    const uint32_t v = uint32_t(length);
    for (int i = 0; i < 4; ++i)
        bytes.append(char((v >> (8 * i)) & 0xFF));
}

} // namespace

QString ExportProgramName()
{
    // A program name set on the state object overrides the built-in one.
    if (!MyType().ExportProgram.isEmpty())
        return MyType().ExportProgram;
    // Kept as bytes, not as a text constant.
    static constexpr char Bytes[] = {0x74, 0x61, 0x62, 0x65, 0x78, 0x70, 0x6F, 0x72, 0x74};
    // The array has no terminating zero, so sizeof gives exactly the count of name bytes.
    return QString::fromLatin1(Bytes, sizeof Bytes);
}

TExcelClass& ExcelClass()
{
    KD_ASSERT(GExcelClass != nullptr, "ExcelUnit is not started");
    return *GExcelClass;
}

bool TExcelClass::WriteUnloadedRows(const TDataGrid& view, const QString& path)
{
    // Only as many fields as the view has captions are written for each row.
    const int columns = int(view.Captions.size());
    // Entry 0 is the title row and the grid's last row the empty input row:
    // neither is exported.
    const int count = std::min<int>(view.GridRowCount(), int(view.RowMap.size()));
    QByteArray bytes;
    for (int r = 1; r <= count - 2; ++r) {
        // Row map entries are 1-based table rows; without a table, or for a row the table cannot
        // give, every field is written empty.
        const int32_t tableRow = view.RowMap[size_t(r)] - 1;
        const TTableRow* row = view.Table ? view.Table->GetRow(tableRow) : nullptr;
        for (int col = 0; col < columns; ++col) {
            const QString text = row ? ReadField(row, col) : QString();
            // The length prefix counts the converted bytes, not the characters.
            const QByteArray ansi = WideToAnsiBytes(text, text.size(), CP_ACP);
            AppendLength(bytes, int32_t(ansi.size()));
            bytes.append(ansi);
        }
        // The end of a row is a record of its own: length 1, then a carriage return.
        AppendLength(bytes, 1);
        bytes.append('\r');
    }
    return WriteFileAtomic(path, bytes, nullptr, TAtomicFileOptions::HandOff());
}

bool TExcelClass::WriteExportHandOff(const QString& folder, bool dialog, TDataGrid& view, QWidget* mainForm,
                                     QString* jobPath)
{
    // Both names are fixed, and the refusal checks in ExportTable and below test these same names.
    const QString path = JoinPath(folder, QStringLiteral("path_unloaded"));
    const QString rowsPath = JoinPath(folder, QStringLiteral("unloaded_base.txt"));
    // Filled in before any check, so the caller gets the job path even when false comes back.
    if (jobPath)
        *jobPath = path;
    const QString s = QStringLiteral("Unloaded");

    // The timer is prepared on every call, before the refusal check can return.
    State().Helper.PrepareTimer(mainForm, WatchInterval(), [this] { ExportWatchTimer(); });
    // Files that are not ours are neither read nor replaced.
    if (!HandOffRefusal(folder, {ExtractLastName(path), ExtractLastName(rowsPath)}).isEmpty())
        return false;
    RefPtr<TIniFile> ini = TIniFile::Create();
    ini->SetWriteOptions(TAtomicFileOptions::HandOff());
    // The existing job is read first, so sections other than "Unloaded" survive the rewrite.
    ini->LoadFromFile(path);
    // Every copy of the section goes, whatever else the file holds.
    while (TIniSection* section = ini->FindSection(s))
        section->Remove();
    ini->WriteString(s, QStringLiteral("Name_UnloadedPath"), rowsPath);

    bool rowsWritten = true;
    // Table pages write the analysis flag false and the return-of-debt flag from the view's tag.
    // The analysis page adds the percent format. Other pages write no rows and leave rowsWritten
    // true.
    const int page = PageOfView(view);
    if (page >= PageRashod && page <= PagePlan) {
        ini->WriteBool(s, QStringLiteral("Analis"), false);
        ini->WriteBool(s, QStringLiteral("Vozvrat_Dolg"), view.Tag == TagVozvrat);
        rowsWritten = WriteUnloadedRows(view, rowsPath);
    } else if (page == PageAnalis) {
        ini->WriteBool(s, QStringLiteral("Analis"), true);
        ini->WriteBool(s, QStringLiteral("Vozvrat_Dolg"), false);
        ini->WriteBool(s, QStringLiteral("AnalisProz"), Host<IExportHost>().PercentFormat());
        rowsWritten = WriteUnloadedRows(view, rowsPath);
    }
    // Each caption is followed by a semicolon, trailing one included: "A;B;".
    QString captions;
    for (const QString& caption : view.Captions)
        captions += caption + u';';
    ini->WriteString(s, QStringLiteral("NameCols"), captions);
    ini->WriteInteger(s, QStringLiteral("SumCol"), view.SumCol);
    // The key is "DataCol", but the value is the view's date column.
    ini->WriteInteger(s, QStringLiteral("DataCol"), view.DateCol);
    ini->WriteBool(s, QStringLiteral("Dialog"), dialog);
    // SaveToFile runs first, so the job is saved even when the rows failed. Either failure gives
    // false.
    return ini->SaveToFile(path) && rowsWritten;
}

bool TExcelClass::ExportTable(TDataGrid& view, QWidget* mainForm, bool dialog)
{
    // Fetched once: it ends every error box below, the refusal box included.
    const QString impossible = T(ExportImpossible);
    // The analysis grid lives in memory only: there is no table file to save.
    if (view.Tag != TagAnalis && !SaveShownTable(view, TableFilePath(view))) {
        ModelMessages().ShowError(impossible);
        return false;
    }
    TFolderFailure folderFailure;
    // An empty result means the folder could not be had; folderFailure then says why.
    const QString folder = MakeHandOffFolder(&folderFailure);
    // With no folder the failure reason is shown. Otherwise the folder is checked for the job, the
    // rows and the reply file.
    const QString refusal = folder.isEmpty()
                                ? FolderFailureText(ExportFolderUnusable, folderFailure)
                                : HandOffRefusal(folder, {QStringLiteral("path_unloaded"),
                                                          QStringLiteral("unloaded_base.txt"), T(ReplyFileName)});
    if (!refusal.isEmpty()) {
        ModelMessages().ShowError(refusal + u'\n' + impossible);
        return false;
    }
    if (folder.isEmpty() || !WriteExportHandOff(folder, dialog, view, mainForm, nullptr)) {
        ModelMessages().ShowError(impossible);
        return false;
    }
    TWatchedProgram& helper = State().Helper;
    // The watch is armed before the program is looked up and started.
    helper.Arm();
    // The program's folder is the state's ExportFolder when set (see ExportProgramName).
    const QString program = HandOffProgramPath(MyType().ExportFolder, ExportProgramName());
    if (!IsExistingFile(program) || !helper.Start(program)) {
        ModelMessages().ShowError(impossible);
        return false;
    }
    return true;
}

void TExcelClass::ExportWatchTimer()
{
    // The export program may take its time: only a reply of false (or one
    // without the key) stops it.
    WatchTick(State().Helper, {[] { return MakeHandOffFolder(); }, true, false, ExportNotDone});
}

bool TExcelClass::WatchArmed() const
{
    // Gives false instead of asserting when the unit is not started.
    return GState && GState->Helper.Armed();
}

int TExcelClass::HelperPid() const
{
    // 0 when the unit is not started.
    return GState ? int(GState->Helper.Pid()) : 0;
}

void ExcelUnit_Initialize()
{
    if (GInitCount++ == 0) {
        GExcelClass = new TExcelClass;
        GState = std::make_unique<TExcelUnitState>();
    }
}

void ExcelUnit_Finalize()
{
    if (GInitCount > 0 && --GInitCount == 0) {
        GState.reset();
        // The export host is cleared with the unit, so no host outlives the state.
        SetHost<IExportHost>(nullptr);
        delete GExcelClass;
        GExcelClass = nullptr;
    }
}
