/*
 * Runs the classic open, save and folder dialogs through the file-dialog UI and lets a hook object
 * react to them as it would to a hook dialog's messages. ExecuteClassicDialog maps the option bits
 * to classic flags and builds a request from those flags and the dialog's fields. It passes the
 * hook in that request, and Attach then subclasses the Qt dialog's native window. Attach also
 * installs a TDialogEvents object that turns the dialog's events into WM_NOTIFY and WM_SIZE
 * messages. WindowProc dispatches these to the virtual InitDone, SelectionChanged and
 * FolderChanged, and TXPOpenPictureDialog uses those to build, place and fill its preview strip.
 */
#include "winXPFileDialogs.h"

#include "winFileDialogs.h"
#include "winVistaFileDialogs.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>

#include <algorithm>

namespace {

// Classic flag of each option bit.
constexpr uint32_t GClassicFlags[DialogOptionCount] = {
    OFN_READONLY,            OFN_OVERWRITEPROMPT,   OFN_HIDEREADONLY,        OFN_NOCHANGEDIR,
    OFN_SHOWHELP,            OFN_NOVALIDATE,        OFN_ALLOWMULTISELECT,    OFN_EXTENSIONDIFFERENT,
    OFN_PATHMUSTEXIST,       OFN_FILEMUSTEXIST,     OFN_CREATEPROMPT,        OFN_SHAREAWARE,
    OFN_NOREADONLYRETURN,    OFN_NOTESTFILECREATE,  OFN_NONETWORKBUTTON,     OFN_NOLONGNAMES,
    OFN_NODEREFERENCELINKS,  OFN_ENABLEINCLUDENOTIFY, OFN_ENABLESIZING,      OFN_DONTADDTORECENT,
    OFN_FORCESHOWHIDDEN,
};

// Turns the dialog's events into the hook dialog's messages: the first
// showing is CDN_INITDONE, a new current file CDN_SELCHANGE, a new folder
// CDN_FOLDERCHANGE, a resize WM_SIZE.
class TDialogEvents : public QObject {
public:
    TDialogEvents(QFileDialog* dialog, HWND window, QString* current)
        : QObject(dialog), FWindow(window), FCurrent(current)
    {
        dialog->installEventFilter(this);
        connect(dialog, &QFileDialog::currentChanged, this, [this](const QString& path) {
            *FCurrent = path;
            Notify(CDN_SELCHANGE);
        });
        connect(dialog, &QFileDialog::directoryEntered, this, [this](const QString&) { Notify(CDN_FOLDERCHANGE); });
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Only the dialog's own events count, and none once its native window is gone.
        if (watched == parent() && IsWindow(FWindow)) {
            // Show can arrive each time the dialog is shown; FInitDone limits CDN_INITDONE to the
            // first one.
            if (e->type() == QEvent::Show && !FInitDone) {
                FInitDone = true;
                Notify(CDN_INITDONE);
            } else if (e->type() == QEvent::Resize) {
                auto* w = static_cast<QWidget*>(watched);
                // WM_SIZE carries the widget's width and height packed into lParam by
                // MakePointParam.
                TWndAPI::Class().SendMessage(FWindow, WM_SIZE, 0, MakePointParam(w->width(), w->height()));
            }
        }
        // Returning false lets the dialog handle every event as usual.
        return false;
    }

private:
    void Notify(int code)
    {
        if (!IsWindow(FWindow))
            return;
        // The header exists only for this call, so a receiver must not keep the lParam pointer.
        // From is the dialog's own window and Id is 0.
        TNotifyHeader header{FWindow, 0, code};
        TWndAPI::Class().SendMessage(FWindow, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    }

    HWND FWindow;
    QString* FCurrent;
    bool FInitDone = false;
};

} // namespace

// Starts from ClassicDialogFlags and ORs in the table's flag for each set option bit. For example,
// options 0b101 add OFN_READONLY and OFN_HIDEREADONLY. Bits at or above DialogOptionCount are
// ignored.
uint32_t ClassicFlagsOf(uint32_t options)
{
    uint32_t flags = ClassicDialogFlags;
    for (int bit = 0; bit < DialogOptionCount; ++bit)
        if (options & (1u << bit))
            flags |= GClassicFlags[bit];
    return flags;
}

// An explicit extension wins. Otherwise the result is the text after the last dot of the file's
// name part: "report.tar.gz" gives "gz", and "readme" gives an empty string.
QString ClassicDefaultExt(const QString& defaultExt, const QString& fileName)
{
    if (!defaultExt.isEmpty())
        return defaultExt;
    const QString name = NamePartOf(fileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

TFileDialogRequest ClassicDialogRequest(bool save, uint32_t flags, const TSaveDialog& dialog)
{
    TFileDialogRequest r;
    r.Mode = save ? TFileDialogMode::Save : TFileDialogMode::Open;
    r.Title = dialog.Title();
    for (const TFileType& t : SplitFileTypes(dialog.Filter()))
        r.NameFilters.append(QtNameFilter(t.Description, t.Pattern));
    // The dialog's index is 1-based and the request's is 0-based. Values below 1 select the first
    // filter: 0 and 1 both give 0, and 3 gives 2.
    r.FilterIndex = std::max(dialog.FilterIndex(), 1) - 1;
    // A file name with a folder starts there, as the classic dialog does.
    const QString folder = FolderPartOf(dialog.FileName());
    r.Folder = folder.isEmpty() ? dialog.InitialDir() : folder;
    r.FileName = NamePartOf(dialog.FileName());
    r.DefaultSuffix = NormalizeDefaultSuffix(ClassicDefaultExt(dialog.DefaultExt(), dialog.FileName()));
    r.MultiSelect = (flags & OFN_ALLOWMULTISELECT) != 0;
    r.FileMustExist = (flags & OFN_FILEMUSTEXIST) != 0;
    r.ConfirmOverwrite = (flags & OFN_OVERWRITEPROMPT) != 0;
    // Links are resolved unless OFN_NODEREFERENCELINKS is set, so this flag is read inverted.
    r.ResolveSymlinks = (flags & OFN_NODEREFERENCELINKS) == 0;
    r.ShowHidden = (flags & OFN_FORCESHOWHIDDEN) != 0;
    r.FileOrder = dialog.FileOrder();
    return r;
}

// ---------------------------------------------------------------------------
// TXPFileDialog

TXPFileDialog::TXPFileDialog(HWND owner) : FOwner(owner) {}

// While the dialog is attached and its window lives, this is the last path reported by
// currentChanged, else the first selected file. Before Attach, or after WM_NCDESTROY cleared
// FWindow, it is the stored path.
QString TXPFileDialog::CurrentPath() const
{
    if (FDialog && FWindow)
        return FCurrent.isEmpty() ? FDialog->selectedFiles().value(0) : FCurrent;
    return FStoredPath;
}

void TXPFileDialog::Attach(QFileDialog* dialog)
{
    FDialog = dialog;
    FWindow = WindowOfWidget(dialog);
    // Subclassing comes before the event object and WM_INITDIALOG, so their messages already reach
    // WindowProc. FHooked lets Unhook undo the subclass once.
    FPrevious = SubclassWindow(TWndAPI::Class(), FWindow, &ThunkTarget, this);
    FHooked = true;
    // The dialog is its QObject parent, so it is deleted together with the dialog.
    new TDialogEvents(dialog, FWindow, &FCurrent);
    // Handled by WindowProc, which answers 0 without passing the message to the previous
    // procedure.
    TWndAPI::Class().SendMessage(FWindow, WM_INITDIALOG, 0, 0);
}

LRESULT TXPFileDialog::ThunkTarget(void* object, TWndProcArgs* args)
{
    // object is the hook bound in Attach; the virtual call reaches the subclass's override.
    return static_cast<TXPFileDialog*>(object)->WindowProc(args->Window, args->Message, args->WParam, args->LParam);
}

LRESULT TXPFileDialog::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        // Subclasses drop their child-control references here; the message still goes on to the
        // previous procedure.
        Destroyed();
        break;
    case WM_NOTIFY:
        if (const auto* header = reinterpret_cast<const TNotifyHeader*>(lParam)) {
            switch (header->Code) {
            case CDN_INITDONE: InitDone(); break;
            case CDN_SELCHANGE: SelectionChanged(); break;
            case CDN_FOLDERCHANGE: FolderChanged(); break;
            default: break;
            }
        }
        break;
    case WM_INITDIALOG:
        return 0;
    default:
        break;
    }
    const LRESULT result = TWndAPI::Class().CallWindowProc(FPrevious, window, message, wParam, lParam);
    // WM_NCDESTROY comes last. The subclass is removed only after the previous procedure has
    // handled it, and FWindow is cleared so that CurrentPath falls back to the stored path.
    if (message == WM_NCDESTROY) {
        Unhook();
        FWindow = nullptr;
    }
    return result;
}

void TXPFileDialog::Unhook()
{
    // Unhook runs both at WM_NCDESTROY and from Dispose; this guard makes whichever comes second
    // do nothing.
    if (!FHooked)
        return;
    FHooked = false;
    UnsubclassWindow(TWndAPI::Class(), FWindow, FPrevious, &ThunkTarget, this);
}

void TXPFileDialog::Dispose()
{
    // Removes the subclass first if the window still has it, then does the base disposal.
    Unhook();
    TRefObject::Dispose();
}

// ---------------------------------------------------------------------------
// TXPOpenPictureDialog

void TXPOpenPictureDialog::InitDone()
{
    QFileDialog* dialog = Dialog();
    if (!dialog)
        return;
    // The strip on the right is the preview's.
    if (QLayout* layout = dialog->layout()) {
        QMargins margins = layout->contentsMargins();
        // The wider right margin keeps the dialog's own widgets out of the strip. The resize below
        // adds the same width, so their space is unchanged.
        margins.setRight(margins.right() + PreviewWidth);
        layout->setContentsMargins(margins);
    }
    // The panel is a child of the native dialog window, and the label and image sit inside it, so
    // their bounds in Place are relative to the panel.
    FPanel = TWinControl::Create<TWinPanel>(DialogWindow());
    FLabel = TWinControl::Create<TWinLabel>(FPanel->Handle());
    FImage = TWinControl::Create<TImagePanel>(FPanel->Handle());
    dialog->resize(dialog->width() + PreviewWidth, dialog->height());
    Place();
    FPanel->SetVisible(true);
    FLabel->SetVisible(true);
    FImage->SetVisible(true);
}

void TXPOpenPictureDialog::Place()
{
    QFileDialog* dialog = Dialog();
    // WM_SIZE can arrive before InitDone has made the controls, or after Destroyed has dropped
    // them.
    if (!dialog || !FPanel)
        return;
    const QRect client = dialog->rect();
    const int top = client.top() + 4;
    const int height = std::max(client.height() - 4, 0);
    // The panel takes the rightmost PreviewWidth pixels starting 4 pixels down. For example, a 600
    // by 400 client gives bounds (430, 4, 170, 396), and the image then gets a height of 361.
    FPanel->SetBounds(QRect(client.width() - PreviewWidth, top, PreviewWidth, height));
    FLabel->SetBounds(QRect(6, 6, 157, 23));
    FImage->SetBounds(QRect(3, 35, 157, std::max(height - 35, 0)));
}

void TXPOpenPictureDialog::SelectionChanged()
{
    if (!FImage)
        return;
    const QString path = CurrentPath();
    // Repeated notifications for the same path do nothing, so each change loads the picture at
    // most once.
    if (path == FLastPath)
        return;
    FLastPath = path;
    // Folders, missing files and failed loads clear both the image and the label; a loaded picture
    // shows as, for example, "(640x480)".
    if (QFileInfo(path).isFile() && FImage->LoadFromFile(path)) {
        const TImage* picture = FImage->Image();
        FLabel->SetText(u'(' + QString::number(picture->Width()) + u'x' + QString::number(picture->Height()) + u')');
    } else {
        FImage->Clear();
        FLabel->SetText(QString());
    }
}

void TXPOpenPictureDialog::Destroyed()
{
    // The controls go away with the window. Nulling them makes later notifications and WM_SIZE
    // return early.
    FImage = nullptr;
    FLabel = nullptr;
    FPanel = nullptr;
}

LRESULT TXPOpenPictureDialog::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The preview is re-laid out on every resize, before the base handling.
    if (message == WM_SIZE)
        Place();
    return TXPFileDialog::WindowProc(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------

bool ExecuteClassicDialog(TSaveDialog& dialog, bool save, bool picturePreview)
{
    // Cleared first so that a cancelled dialog leaves no old paths behind.
    dialog.Files().Clear();
    // OFN_ENABLETEMPLATE is added only for the preview and has no option bit in the table.
    const uint32_t flags = ClassicFlagsOf(dialog.Options()) | (picturePreview ? OFN_ENABLETEMPLATE : 0u);
    RefPtr<TXPFileDialog> hook = picturePreview ? RefPtr<TXPFileDialog>(MakeRef<TXPOpenPictureDialog>(dialog.Owner()))
                                                : MakeRef<TXPFileDialog>(dialog.Owner());
    TFileDialogRequest r = ClassicDialogRequest(save, flags, dialog);
    r.Owner = DialogParent(dialog.Owner());
    r.Hook = hook.get();
    QStringList paths;
    // hook holds the reference for the whole Execute call, while r.Hook is only a bare pointer to
    // it.
    const bool ok = FileDialogUi()->Execute(r, paths);
    if (!ok)
        return false;
    // Without OFN_ALLOWMULTISELECT, at most the first path is kept.
    if (!(flags & OFN_ALLOWMULTISELECT))
        paths = paths.mid(0, 1);
    dialog.TakePaths(paths);
    return true;
}

bool ExecuteFolderBrowser(TOpenDialog& dialog)
{
    dialog.Files().Clear();
    // The browser's start selection holds at most 259 characters, and is
    // only made when that folder exists.
    const QString initial = dialog.InitialDir().left(259);
    TFileDialogRequest r;
    r.Mode = TFileDialogMode::Folder;
    // An empty title falls back to the full initial folder, even when it is longer than 259
    // characters.
    r.Title = dialog.Title().isEmpty() ? dialog.InitialDir() : dialog.Title();
    // If the first 259 characters do not name an existing folder, the start folder is left empty.
    r.Folder = QFileInfo(initial).isDir() ? initial : QString();
    r.Owner = DialogParent(dialog.Owner());
    QStringList paths;
    if (!FileDialogUi()->Execute(r, paths))
        return false;
    const QString folder = paths.value(0);
    // A folder that IsUsableFolder rejects counts as a cancel and leaves the file name unchanged.
    if (!IsUsableFolder(folder))
        return false;
    dialog.SetFileName(folder);
    return true;
}
