/*
 * Maps the library-loading calls onto dlopen, dlclose and dlsym. Bare names are resolved against
 * the program's folder, so the system search path is never used. Also keeps one replaceable
 * shell-item factory that answers E_NOTIMPL when unset.
 */
#include "winAPI0.h"

#include "wpFileUtils.h"

#include <QFile>

#include <dlfcn.h>

namespace {
TSHCreateItemProc GSHCreateItem = nullptr;
}

namespace {

// dlopen searches the system's folders for a name without '/': the name is
// always made a path into the program's folder first.
void* LoadLibraryPath(const QByteArray& path)
{
    // RTLD_NOW resolves every symbol at load time, so a library with missing symbols fails here
    // rather than at a later call.
    return ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

void* LoadLibraryFromProgramFolder(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    const QString path = name.contains(u'/') ? name : JoinPath(GetProgramFolder(), name);
    return LoadLibraryPath(QFile::encodeName(path));
}

void* LoadLibraryFromProgramFolderA(const QByteArray& name)
{
    if (name.isEmpty())
        return nullptr;
    if (name.contains('/'))
        return LoadLibraryPath(name);
    // Byte names bypass QString, so a name that is not valid text reaches the file system
    // unchanged; the separator is added only when missing.
    QByteArray path = QFile::encodeName(GetProgramFolder());
    if (!path.endsWith('/'))
        path += '/';
    return LoadLibraryPath(path + name);
}

void FreeLibrary(void* library)
{
    if (library)
        ::dlclose(library);
}

void* GetProcAddress(void* library, const char* name)
{
    return library && name ? ::dlsym(library, name) : nullptr;
}

TOSVersionRecord WideVersionRecord()
{
    return {2, 6, 3};
}

TSHCreateItemProc SetSHCreateItemFromParsingName(TSHCreateItemProc proc)
{
    TSHCreateItemProc previous = GSHCreateItem;
    GSHCreateItem = proc;
    return previous;
}

THResult CallSHCreateItemFromParsingName(const QString& path, void* bindContext, const void* iid, void** item)
{
    if (GSHCreateItem)
        return GSHCreateItem(path, bindContext, iid, item);
    // Without a factory the out pointer is cleared, so callers never keep a stale item.
    if (item)
        *item = nullptr;
    return E_NOTIMPL;
}
