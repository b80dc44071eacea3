#include "PathBaseUnit.h"

#include "ModelMessages.h"
#include "ModelTexts.h"

#include "kdMemTable.h"
#include "winFileAPI.h"
#include "wpExceptions.h"
#include "wpFileUtils.h"
#include "wpStringUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

int GUnitStarts = 0;
TPathBase* GPathBase = nullptr;

constexpr qsizetype MaxNameBytes = 255;  // longest folder name on the usual file systems

bool IsControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 32 || u == 127 || (u >= 0x80 && u < 0xA0);
}

// The default-ignorable code points (drawn as nothing) and the format
// controls a toolkit's older character tables may not know yet.
constexpr struct {
    char32_t First, Last;
} InvisibleRanges[] = {
    {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},
    {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool IsInvisibleCodePoint(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: break;
    }
    return std::any_of(std::begin(InvisibleRanges), std::end(InvisibleRanges),
                       [c](const auto& r) { return c >= r.First && c <= r.Last; });
}

// The characters a name of the program's files may not hold.
bool IsRefusedNameChar(QChar c)
{
    return QStringView(u"><*?|:\"/\\").contains(c);
}

bool IsBlankText(const QString& text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 32; });
}

bool IsOuterBlank(QChar c)
{
    return c == u' ' || c.isSpace();
}

qsizetype Utf8Length(const QString& text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80)
            bytes += 1;
        else if (u < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

// One part of a relative path: no empty part, no "." or "..", nothing the
// file system or the program's own paths could misread.
bool IsValidNamePart(QStringView part)
{
    if (part.isEmpty() || part == u"." || part == u"..")
        return false;
    return std::none_of(part.begin(), part.end(), [](QChar c) { return IsControl(c) || IsRefusedNameChar(c); });
}

// Every rule of a base name but the leading dot.
QString FolderNameError(const QString& name)
{
    if (IsBlankText(name))
        return QString::fromUtf16(ModelTexts::BaseNameEmpty);
    if (std::any_of(name.begin(), name.end(), IsControl))
        return QString::fromUtf16(ModelTexts::BaseNameControlChars);
    if (std::any_of(name.begin(), name.end(), IsRefusedNameChar))
        return QString::fromUtf16(ModelTexts::BaseNameBadChars);
    if (name == u"." || name == u"..")
        return QString::fromUtf16(ModelTexts::BaseNameDots);
    if (IsOuterBlank(name.front()) || IsOuterBlank(name.back()))
        return QString::fromUtf16(ModelTexts::BaseNameOuterBlanks);
    for (const char16_t* reserved : {u"user", u"baseuser", u"Corvello.ini"})
        if (name.compare(QString::fromUtf16(reserved), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(ModelTexts::BaseNameReserved);
    if (Utf8Length(name) > MaxNameBytes)
        return QString::fromUtf16(ModelTexts::BaseNameTooLong);
    return QString();
}

}  // namespace

namespace {

// Walks text by code points: visit(codePoint, first, length) for each, in
// order, until it returns true (then true). A surrogate without its partner
// stays a surrogate: invisible.
template <class TVisit>
bool AnyCodePoint(const QString& text, TVisit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype length = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            length = 2;
        }
        if (visit(c, i, length))
            return true;
        i += length - 1;
    }
    return false;
}

// text with every invisible character replaced by what mark gives for it.
template <class TMark>
QString ReplaceInvisible(const QString& text, TMark mark)
{
    QString out;
    out.reserve(text.size());
    AnyCodePoint(text, [&](char32_t c, qsizetype first, qsizetype length) {
        if (IsInvisibleCodePoint(c))
            out += mark(c);
        else
            out += QStringView(text).mid(first, length);
        return false;
    });
    return out;
}

}  // namespace

bool HasInvisibleChars(const QString& text)
{
    return AnyCodePoint(text, [](char32_t c, qsizetype, qsizetype) { return IsInvisibleCodePoint(c); });
}

QString WithoutInvisibleChars(const QString& text)
{
    return ReplaceInvisible(text, [](char32_t) { return QString(); });
}

QString InvisibleCharsShown(const QString& text)
{
    return ReplaceInvisible(
        text, [](char32_t c) { return QStringLiteral("<U+%1>").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper(); });
}

QString TPathBase::BaseNameError(const QString& name) const
{
    // Told before the other rules: a line separator or a zero-width space at
    // the end is no blank the user could see.
    if (!IsBlankText(name) && std::none_of(name.begin(), name.end(), IsControl) && HasInvisibleChars(name))
        return QString::fromUtf16(ModelTexts::BaseNameInvisibleChars);
    if (const QString error = FolderNameError(name); !error.isEmpty())
        return error;
    if (name.startsWith(u'.'))
        return QString::fromUtf16(ModelTexts::BaseNameLeadingDot);
    return QString();
}

bool TPathBase::IsBaseFolderName(const QString& name) const
{
    return FolderNameError(name).isEmpty();
}

bool TPathBase::IsValidTableName(const QString& name) const
{
    QStringView rest(name);
    if (rest.startsWith(u'/'))
        rest = rest.mid(1);
    if (rest.isEmpty())
        return false;
    for (QStringView part : rest.split(u'/'))
        if (!IsValidNamePart(part))
            return false;
    return true;
}

QString TPathBase::SharedFolder(const QString& dataRoot) const
{
    if (dataRoot.isEmpty())
        return QString();
    return JoinPath(dataRoot, QStringLiteral("BASE"));
}

bool TPathBase::BaseFolderOf(const QString& dataRoot, const QString& baseName, QString& path) const
{
    if (dataRoot.isEmpty() || !IsBaseFolderName(baseName))
        return false;
    path = JoinPath(SharedFolder(dataRoot), baseName);
    return true;
}

QString TPathBase::TableFile(const TTableFolders& folders, const QString& name, bool shared) const
{
    const QString folder = shared ? SharedFolder(folders.DataRoot) : folders.BaseFolder;
    if (folder.isEmpty() || !IsValidTableName(name))
        return QString();
    return JoinPath(folder, name);
}

bool TPathBase::TablePath(const TTableFolders& folders, const QString& name, bool shared, QString& path) const
{
    const QString file = TableFile(folders, name, shared);
    if (file.isEmpty())
        return false;
    const QString fileFolder = ExtractFolder(file);
    if (!CreateHeldFolder(fileFolder))
        return false;

    // A missing file is created empty, which loads as an empty table.
    const THandle handle = FileAPI().CreateFile(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, INVALID_HANDLE_VALUE);
    if (handle != INVALID_HANDLE_VALUE) {
        FileAPI().CloseHandle(handle);
    } else if (FileAPI().GetFileAttributes(file) == INVALID_FILE_ATTRIBUTES && (errno == ENOENT || errno == ENOTDIR)) {
        return false;  // a file we may only read still loads; one we cannot create does not
    }
    // A folder in the table's place is named too, and so is a file we may
    // not even look at (its folder closed to us): its load fails as
    // unreadable, so the user is told and nothing is written over it.
    path = file;
    return true;
}

void TPathBase::ValidateBaseName(IBaseNameGrid& grid, TBaseNameEdit& edit) const
{
    if (!edit.Pending || edit.EditedRow <= 0)
        return;
    const int row = edit.EditedRow;
    const QString name = grid.BaseName(row);

    QString refusal;
    if (IsBlankText(name)) {
        if (row != grid.RowCount() - 1)
            refusal = QString::fromUtf16(ModelTexts::BaseNameEmpty);
    } else {
        // A base an older version named with a leading dot keeps its name.
        const bool kept = name == edit.OldName && IsBaseFolderName(name);
        refusal = kept ? QString() : BaseNameError(name);
        if (refusal.isEmpty() && IsBaseNameTaken(grid, name, row))
            refusal = QString::fromUtf16(ModelTexts::BaseNameNotUnique);
    }

    if (!refusal.isEmpty()) {
        ModelMessages().ShowError(refusal);
        edit.Pending = false;
        if (grid.RowCount() > 2 && IsBlankText(grid.BaseName(2)) && IsBlankText(grid.BaseName(3)))
            grid.SetRowCount(grid.RowCount() - 1);
        return;
    }

    if (edit.Renames) {
        TTableRow* rename = edit.Renames->AddRow();
        rename->SetFieldCount(1);
        rename->SetField(0, edit.OldName + u'\t' + name);
    }
    if (!edit.OldName.isEmpty() && edit.OldName != name)
        edit.MoveBaseData = true;
    edit.EditedRow = -1;
    edit.Pending = false;
}

bool TPathBase::IsBaseNameTaken(const IBaseNameGrid& grid, const QString& name, int editedRow) const
{
    if (editedRow <= 0)
        return false;
    for (int row = 1; row < grid.RowCount(); ++row)
        if (row != editedRow && CompareWideText(grid.BaseName(row), name, true) == 0)
            return true;
    return false;
}

QString TPathBase::CollapseDoubleBackslashes(const QString& path) const
{
    QString out;
    out.reserve(path.size());
    for (QChar c : path)
        if (c != PathDelimiter || !out.endsWith(PathDelimiter))
            out.append(c);
    return out;
}

TPathBase& PathBase()
{
    KD_ASSERT(GPathBase != nullptr, "PathBaseUnit is not started");
    return *GPathBase;
}

void PathBaseUnit_Initialize()
{
    if (GUnitStarts++ == 0)
        GPathBase = new TPathBase;
}

void PathBaseUnit_Finalize()
{
    if (GUnitStarts == 0 || --GUnitStarts > 0)
        return;
    delete GPathBase;
    GPathBase = nullptr;
}

bool TPathBase::UsableDataRoot(const QString& path) const
{
    if (!path.startsWith(u'/') || !IsExistingFolder(path))
        return false;
    // Where a path really leads, links followed; unknown counts as the top.
    const auto atTop = [](const QString& folder) {
        QByteArray native;
        if (!PathToNative(folder, native))
            return true;
        char* real = ::realpath(native.constData(), nullptr);
        const bool top = !real || std::strcmp(real, "/") == 0;
        std::free(real);
        return top;
    };
    if (atTop(path))
        return false;
    const QString shared = SharedFolder(path);
    QByteArray native;
    struct stat st {};
    const bool link = PathToNative(shared, native) && ::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode);
    return !(link && IsExistingFolder(shared) && atTop(shared));
}
