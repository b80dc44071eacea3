#pragma once
// The roots of the framework's classes, chosen when the framework is built.
// Corvello's build (kdui) stands every class on the library's one root. The
// table printer's build (kdui_printer, KD_PRINTER_ROOTS) stands the event
// lists, the hook manager and the event items on TRefObj, which counts the
// interface's references and reports a Free of an object that still has
// some, and the other classes of these units on TObj (SysObj.h).

#include "SysObj2.h"

#if defined(KD_PRINTER_ROOTS)
#include "SysObj.h"
using TEventRootObject = TRefObj;
using TUiRootObject = TObj;
#else
using TEventRootObject = TRefObject;
using TUiRootObject = TRefObject;
#endif
