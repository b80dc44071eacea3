#include "ProgramHost.h"

#include "MyTypeUnit.h"
#include "SaveLoadBase.h"

#include <cstdio>
#include <set>
#include <string>
#include <unistd.h>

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

void IArhiveHost::HoldRestoredBase(int fd)
{
    ReportNotConnected("IArhiveHost::HoldRestoredBase");
    if (fd >= 0)
        ::close(fd);
}

bool ITableSaver::SaveShownTable(TDataGrid& view, const QString& path)
{
    ReportNotConnected("ITableSaver::SaveShownTable");
    // An absent table is not "saved": handing over an old file would print or
    // export rows the user no longer sees. The one save rule of the tables
    // applies: only complete rows, and never over a file that could not be read.
    return SaveViewRows(view, path);
}
