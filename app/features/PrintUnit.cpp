#include "PrintUnit.h"

#include "GeneralUnit.h"
#include "HandOffFiles.h"
#include "HandOffWatch.h"
#include "HandOffTexts.h"
#include "ModelMessages.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "GeneralUnitUi.h"

#include "SaveLoadBase.h"
#include "LabelW.h"
#include "kdIniFile.h"
#include "kdTextLiteral.h"
#include "vclControls.h"
#include "vclForms.h"
#include "vclGrids.h"
#include "wpExceptions.h"
#include "wpFileUtils.h"

#include <QApplication>
#include <QFrame>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

using namespace HandOffTexts;

// Unit state: the dialog's two date pickers, the printer we started and its
// watch timer.
struct TPrintUnitState {
    QPointer<TDateTimePicker> DateFrom;
    QPointer<TDateTimePicker> DateTo;
    TWatchedProgram Printer;
};

TPrintClass* GPrintClass = nullptr;
std::unique_ptr<TPrintUnitState> GState;
int GInitCount = 0;

TPrintUnitState& State()
{
    KD_ASSERT(GState != nullptr, "the unit is not started");
    return *GState;
}

const QString DateFormat = QStringLiteral("dd.MM.yyyy");

template <class List>
QString JoinItems(const List& items)
{
    QString text;
    for (const auto& item : items) {
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, QString>)
            text += item;
        else
            text += QString::number(item);
        text += u';';
    }
    return text;
}

} // namespace

QString PrinterProgramName()
{
    if (!MyType().PrinterProgram.isEmpty())
        return MyType().PrinterProgram;
    // Kept as bytes, not as a text constant.
    static constexpr char Bytes[] = {0x56, 0x65, 0x73, 0x64, 0x72, 0x69, 0x6E};
    return QString::fromLatin1(Bytes, sizeof Bytes);
}

TPrintClass& PrintClass()
{
    KD_ASSERT(GPrintClass != nullptr, "PrintUnit is not started");
    return *GPrintClass;
}

QString TPrintClass::MakeFilterCaption(const TDataGrid& view, const QDate& from, const QDate& to) const
{
    const QStringList titles = PageTitles();
    const int page = PageOfTag(view.Tag);
    QString caption = page < titles.size() ? titles[page] : QString();
    caption += T(CaptionInterval) + from.toString(DateFormat) + T(CaptionTill) + to.toString(DateFormat);
    static constexpr const char16_t* Filters[] = {nullptr,     FilterToday,  FilterWeek,  FilterLast7,
                                                  FilterMonth, FilterLast30, FilterCustom};
    if (view.FilterMode >= 1 && view.FilterMode <= 6)
        caption += T(Filters[view.FilterMode]);
    return caption;
}

bool TPrintClass::WritePrintHandOff(const QString& folder, const QString& tableFile, const QString& caption,
                                    const TDataGrid& view, const QStringList& captions, const QDate& from,
                                    const QDate& to, QWidget* mainForm, QString* jobPath)
{
    const QString path = JoinPath(folder, QStringLiteral("path_printing"));
    if (jobPath)
        *jobPath = path;

    // Column geometry from the grid when there is one, else from the view.
    const int colCount = GridOf(view.Grid) ? GridOf(view.Grid)->ColCount() : view.ColCount();
    QList<int> widths;
    int gridWidth = 0;
    for (int col = 0; col < colCount; ++col) {
        int width = 0;
        if (GridOf(view.Grid))
            width = GridOf(view.Grid)->ColWidths(col);
        else if (col < int(view.ColWidths.size()))
            width = view.ColWidths[size_t(col)];
        widths.append(width);
        gridWidth += width;
    }
    if (GridOf(view.Grid))
        gridWidth = GridOf(view.Grid)->width();

    // Entry 0 is the title row; then the grid's rows (a filter shows fewer
    // rows than the map holds), each as its 1-based row in the saved file.
    // The file holds only the complete rows, so rows that were not written
    // (the empty input row with its default date among them) are left out
    // and the others are counted among the written ones.
    std::vector<int> savedRow;
    if (view.Table) {
        savedRow.assign(size_t(view.Table->RowCount()), 0);
        int written = 0;
        for (int32_t i = 0; i < view.Table->RowCount(); ++i)
            if (RowIsComplete(view.Table->GetRow(i), view.LastKeyCol))
                savedRow[size_t(i)] = ++written;
    }
    QList<int> rows;
    const int gridRows = std::min<int>(view.GridRowCount(), int(view.RowMap.size()));
    for (int r = 0; r < gridRows; ++r) {
        const int entry = view.RowMap[size_t(r)];
        if (r == 0)
            rows.append(entry);
        else if (entry >= 1 && size_t(entry) <= savedRow.size() && savedRow[size_t(entry - 1)] > 0)
            rows.append(savedRow[size_t(entry - 1)]);
    }

    State().Printer.PrepareTimer(mainForm, WatchInterval(), [this] { PrintWatchTimer(); });
    // A job that is not ours is neither read nor replaced.
    if (!HandOffRefusal(folder, {ExtractLastName(path)}).isEmpty())
        return false;
    RefPtr<TIniFile> ini = TIniFile::Create();
    ini->SetWriteOptions(TAtomicFileOptions::HandOff());
    ini->LoadFromFile(path);
    ini->Clear();
    const QString s = QStringLiteral("Printing");
    ini->WriteString(s, QStringLiteral("Name_PrintingPath"), tableFile);
    ini->WriteString(s, QStringLiteral("Caption"), caption);
    ini->WriteString(s, QStringLiteral("NameCols"), JoinItems(captions));
    ini->WriteInteger(s, QStringLiteral("GridWidth"), gridWidth);
    ini->WriteInteger(s, QStringLiteral("GridDataCol"), view.DateCol);
    ini->WriteInteger(s, QStringLiteral("ColCount"), colCount);
    ini->WriteString(s, QStringLiteral("DataS"), from.toString(DateFormat));
    ini->WriteString(s, QStringLiteral("DataDo"), to.toString(DateFormat));
    ini->WriteString(s, QStringLiteral("NumberPresentRow"), JoinItems(rows));
    ini->WriteString(s, QStringLiteral("ColWidths"), JoinItems(widths));
    return ini->SaveToFile(path);
}

bool TPrintClass::StartTablePrinter(TDataGrid& view, QWidget* mainForm, const QDate& from, const QDate& to)
{
    const QString impossible = T(PrintImpossible);
    const QString tableFile = TableFilePath(view);
    if (!SaveShownTable(view, tableFile)) {
        // The printer would print an old file, or nothing at all.
        ModelMessages().ShowError(impossible);
        return false;
    }
    TFolderFailure folderFailure;
    const QString folder = MakePrintFolder(&folderFailure);
    const QString refusal = folder.isEmpty()
                                ? FolderFailureText(PrintFolderUnusable, folderFailure)
                                : HandOffRefusal(folder, {QStringLiteral("path_printing"), T(ReplyFileName)});
    if (!refusal.isEmpty()) {
        ModelMessages().ShowError(refusal + u'\n' + impossible);
        return false;
    }
    QString jobPath;
    if (folder.isEmpty() ||
        !WritePrintHandOff(folder, tableFile, MakeFilterCaption(view, from, to), view, view.Captions, from, to,
                           mainForm, &jobPath)) {
        ModelMessages().ShowError(impossible);
        return false;
    }
    TWatchedProgram& printer = State().Printer;
    printer.Arm();
    const QString program = HandOffProgramPath(MyType().PrinterFolder, PrinterProgramName());
    // A missing printer leaves the watch armed: its first tick finds nothing
    // to stop and disarms quietly.
    if (!IsExistingFile(program) || !printer.Start(program)) {
        ModelMessages().ShowError(impossible);
        return false;
    }
    return true;
}

void TPrintClass::PrintWatchTimer()
{
    // Printed, the printer shows its result and the watch waits on; no reply
    // (or one of false) when the timer fires means the printer is stuck.
    WatchTick(State().Printer, {ExistingPrintFolder, false, true, PrintNotDone});
}

bool TPrintClass::WatchArmed() const
{
    return GState && GState->Printer.Armed();
}

int TPrintClass::PrinterPid() const
{
    return GState ? int(GState->Printer.Pid()) : 0;
}

// -- the print dialog -------------------------------------------------------------

TVclForm* TPrintClass::ShowPrintDialog(QWidget* mainForm)
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    if (ui.PrintDialog)
        delete ui.PrintDialog.data();

    auto* form = new TVclForm(mainForm);
    form->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    if (mainForm)
        form->setFont(mainForm->font());
    const TDataGrid* view = my.CurrentView();
    const QStringList titles = PageTitles();
    const int page = view ? PageOfTag(view->Tag) : PageBase;
    form->setWindowTitle(T(PrintDialogCaption) + QStringLiteral(" \"") + (page < titles.size() ? titles[page] : QString()) + u'"');

    auto* bevel = new QFrame(form);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->move(10, 15);

    auto* labelFrom = new TLabelW(form);
    labelFrom->SetTextW(T(DateFromLabel));
    labelFrom->move(bevel->x() + 10, bevel->y() + 15);
    auto* from = new TDateTimePicker(form);
    from->SetDate(QDate::currentDate());
    from->move(labelFrom->x() + labelFrom->width() + 20, labelFrom->y() - 3);

    auto* labelTo = new TLabelW(form);
    labelTo->SetTextW(T(DateToLabel));
    labelTo->move(labelFrom->x(), labelFrom->y() + labelFrom->height() + 20);
    auto* to = new TDateTimePicker(form);
    to->SetDate(QDate::currentDate());
    to->move(from->x(), labelTo->y() - 3);

    bevel->resize(to->x() + to->width() + 10, to->y() + to->height());
    // Wider for a long title at its showing (FitWindowToCaption).
    const int formWidth = bevel->width() + bevel->x() + 20;

    auto* accept = new QPushButton(T(AcceptButton), form);
    // The form's own default button: Enter in a date picker prints, as it
    // does from the button (QPushButton's flag alone only draws the frame).
    accept->setDefault(true);
    form->SetDefaultButton(accept);
    auto* cancel = new QPushButton(T(CancelButton), form);
    const int buttonHeight = ui.ButtonHeight > 0 ? ui.ButtonHeight : accept->sizeHint().height();
    accept->resize(accept->sizeHint().width(), buttonHeight);
    GeneralUi().FitButtonWidth(accept);
    const int top = bevel->y() + bevel->height() + 15;
    accept->setGeometry(formWidth / 3 - accept->width() / 2 - 5, top, accept->width(), buttonHeight);
    cancel->setGeometry(formWidth / 3 * 2 - accept->width() / 2 + 5, top, accept->width(), buttonHeight);
    form->setFixedSize(formWidth, buttonHeight * 2 / 3 + buttonHeight + top);

    QObject::connect(accept, &QPushButton::clicked, form, [this, accept] { PrintClick(accept); });
    QObject::connect(cancel, &QPushButton::clicked, form, [this] { CancelClick(); });
    // Closed, the dialog goes away; losing the focus, it hides (the next
    // print command builds a new one). Not to a box of its own (a date
    // refused): that would take the dates typed and the printing with it.
    form->OnClose = [](TCloseAction& action) { action = caFree; };
    form->OnDeactivate = [form] {
        if (!form->OwnsWindow(QApplication::activeWindow()))
            form->hide();
    };

    State().DateFrom = from;
    State().DateTo = to;
    ui.PrintDialog = form;
    if (mainForm)
        GeneralUi().CenterForm(mainForm, form);
    // Over the main window, entering its first date as every dialog does.
    form->ShowOver(mainForm);
    return form;
}

void TPrintClass::PrintClick(QAbstractButton*)
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    TDataGrid* view = my.CurrentView();
    const int page = ui.MainNotebook ? ui.MainNotebook->currentIndex() : (view ? PageOfTag(view->Tag) : PageBase);
    if (view && page < PageAnalis) {
        const QDate from = State().DateFrom ? State().DateFrom->Date() : QDate::currentDate();
        const QDate to = State().DateTo ? State().DateTo->Date() : QDate::currentDate();
        StartTablePrinter(*view, ui.MainForm, from, to);
    }
    CancelClick();
}

void TPrintClass::CancelClick()
{
    if (auto* form = qobject_cast<TVclForm*>(MyTypeUi().PrintDialog.data()))
        form->Close();
}

void PrintUnit_Initialize()
{
    if (GInitCount++ == 0) {
        GPrintClass = new TPrintClass;
        GState = std::make_unique<TPrintUnitState>();
    }
}

void PrintUnit_Finalize()
{
    if (GInitCount > 0 && --GInitCount == 0) {
        GState.reset();
        delete GPrintClass;
        GPrintClass = nullptr;
    }
}
