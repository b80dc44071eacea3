#include "winAPI0.h"

#include "wpFileUtils.h"

#include <dlfcn.h>

namespace {
TSHCreateItemProc GSHCreateItem = nullptr;
}

void* LoadLibraryFromProgramFolder(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    const QString path = name.contains(u'/') ? name : JoinPath(GetProgramFolder(), name);
    return ::dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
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
    if (item)
        *item = nullptr;
    return E_NOTIMPL;
}
