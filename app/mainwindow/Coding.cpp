/*
 * Counts start-ups and finishes, creating the one TCoding on the first start-up and deleting it on
 * the last finish.
 */
#include "Coding.h"

namespace {

TCoding* GCoding = nullptr;
int GInitCount = 0;

}  // namespace

TCoding* Coding()
{
    return GCoding;
}

void Coding_Initialize()
{
    if (GInitCount++ == 0)
        GCoding = new TCoding;
}

void Coding_Finalize()
{
    if (GInitCount == 0 || --GInitCount > 0)
        return;
    delete GCoding;
    GCoding = nullptr;
}
