/*
 * Holds the installed host in one pointer; lookups fall back to a static do-nothing host when
 * unset.
 */
#include "KindGridsHost.h"

namespace {

IKindGridsHost* GHost = nullptr;

} // namespace

IKindGridsHost* SetKindGridsHost(IKindGridsHost* host)
{
    IKindGridsHost* previous = GHost;
    GHost = host;
    return previous;
}

IKindGridsHost& KindGridsHost()
{
    static IKindGridsHost none;
    return GHost ? *GHost : none;
}
