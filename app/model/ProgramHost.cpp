#include "ProgramHost.h"

#include <cstdio>
#include <set>
#include <string>

namespace {

std::set<std::string>& Reported()
{
    static std::set<std::string> reported;
    return reported;
}

} // namespace

void ReportNotConnected(const char* seam)
{
    if (!Reported().insert(seam).second)
        return;
#ifndef NDEBUG
    std::fprintf(stderr, "Corvello: not connected: %s\n", seam);
#endif
}

bool WasReportedNotConnected(const char* seam)
{
    return Reported().count(seam) != 0;
}
