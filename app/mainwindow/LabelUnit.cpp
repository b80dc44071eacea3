/*
 * Keeps one counted TLabelClass instance; a Finalize with no start-up left returns at once, so
 * unmatched calls never push the count below zero.
 */
#include "LabelUnit.h"

namespace {

TLabelClass* GLabelClass = nullptr;
int GInitCount = 0;

}  // namespace

TLabelClass* LabelClass()
{
    return GLabelClass;
}

void LabelUnit_Initialize()
{
    if (GInitCount++ == 0)
        GLabelClass = new TLabelClass;
}

void LabelUnit_Finalize()
{
    if (GInitCount == 0 || --GInitCount > 0)
        return;
    delete GLabelClass;
    GLabelClass = nullptr;
}
