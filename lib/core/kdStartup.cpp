#include "kdStartup.h"

#include "FastDIB.h"
#include "kdAnsiReader.h"
#include "kdBitmap.h"
#include "kdBitUtils.h"
#include "kdCaseFolding.h"
#include "kdColorProfile.h"
#include "kdImage.h"
#include "kdLog.h"
#include "kdPackMethod.h"
#include "kdPixelFormat.h"
#include "kdTempManager.h"
#include "kdTextReader.h"
#include "kdUnpackMethod.h"
#include "SysBitmap.h"
#include "SysLock.h"
#include "SysPixelFormat.h"
#include "winFileAPI.h"
#include "wpCharConvert.h"
#include "wpCommandLine.h"
#include "wpDeflate.h"
#include "wpExceptions.h"
#include "wpFileStream.h"
#include "wpFileUtils.h"
#include "wpInflate.h"
#include "wpStringUtils.h"
#include "wpSysInfo.h"
#include "wpTimeUtils.h"

#include <iterator>

// Units of the library, in start-up order. Each entry starts one unit; the
// units are finished in reverse order. No process-wide display-scaling
// declaration is among them: Qt 6 reads each screen's scale itself (see the
// programs' main()).
namespace {

struct TUnitEntry {
    void (*initialize)(int argc, char** argv);
    void (*finalize)();
};

const TUnitEntry GUnits[] = {
    // Lock pool, COM and the process start time.
    {[](int, char**) { InitializeSysLock(); }, &FinalizeSysLock},
    // The root object needs no start-up of its own.
    {[](int, char**) { InitializeStringUtils(); }, FinalizeStringUtils},  // case tables
    {[](int, char**) { InitializeCaseFolding(); }, FinalizeCaseFolding},
    // Exception hooks and the preallocated heap exceptions.
    {[](int, char**) { InstallExceptionHooks(); }, &RemoveExceptionHooks},
    {[](int, char**) { InitializeBitUtils(); }, nullptr},
    {wpSysInfo_Initialize, wpSysInfo_Finalize},        // version code
    {winFileAPI_initialize, winFileAPI_finalize},      // file API
    {wpFileUtils_initialize, wpFileUtils_finalize},    // program file name
    {wpFileStream_initialize, wpFileStream_finalize},  // stream hooks
    {wpCharConvert_initialize, wpCharConvert_finalize},  // ANSI code-page table
    {kdTextReader_initialize, kdTextReader_finalize},    // UTF-16 and UTF-8 readers
    {kdAnsiReader_initialize, kdAnsiReader_finalize},    // the ANSI reader, last in the chain
    // Pixel formats and their converters, then the bitmap factories in
    // chain order (the last installed answers first).
    {[](int, char**) { kdPixelFormat_Initialize(); }, kdPixelFormat_Finalize},
    {[](int, char**) { SysPixelFormat_Initialize(); }, SysPixelFormat_Finalize},
    {[](int, char**) { kdBitmap_Initialize(); }, kdBitmap_Finalize},
    {[](int, char**) { SysBitmap_Initialize(); }, SysBitmap_Finalize},
    {[](int, char**) { FastDIB_Initialize(); }, FastDIB_Finalize},
    {[](int, char**) { kdColorProfile_Initialize(); }, kdColorProfile_Finalize},
    {nullptr, kdImage_Finalize},  // the image loader registry
    {kdPackMethod_initialize, kdPackMethod_finalize},      // pack method registry
    {wpDeflate_initialize, nullptr},                       // "Store", "Deflate"
    {kdUnpackMethod_initialize, kdUnpackMethod_finalize},  // unpack method registry
    {wpInflate_initialize, nullptr},                       // "ReStore", "Inflate"
    {kdTempManager_initialize, kdTempManager_finalize},    // private temporary folders
    {wpTimeUtils_Initialize, wpTimeUtils_Finalize},    // start tick
    {kdLog_Initialize, kdLog_Finalize},                // the run's log
    {wpCommandLine_Initialize, wpCommandLine_Finalize},
};

bool GStarted = false;

} // namespace

TCoreUnits::TCoreUnits(int argc, char** argv)
{
    for (const TUnitEntry& u : GUnits)
        if (u.initialize)
            u.initialize(argc, argv);
    GStarted = true;
}

TCoreUnits::~TCoreUnits()
{
    GStarted = false;
    for (auto it = std::rbegin(GUnits); it != std::rend(GUnits); ++it)
        if (it->finalize)
            it->finalize();
}

bool TCoreUnits::Started()
{
    return GStarted;
}
