#pragma once
// The roots of the framework's classes, chosen when the framework is built.
// Corvello's build (kdui) stands every class on the library's one root. The
// table printer's build (kdui_printer, KD_PRINTER_ROOTS) stands the event
// lists, the hook manager and the event items on TRefObj, which counts the
// interface's references and reports a Free of an object that still has
// some, and the other classes of these units on TObj (SysObj.h).
//
// A program links one build, never both: the two share class names, so a
// mix would silently take some units from each. Every unit that sees these
// roots names its build's mark (kdUiBuildMark.cpp), which draws that build's
// mark unit into the program; both marks' units define one common name, so
// a program whose units were compiled for both builds fails to link, naming
// it. The reference is kept (retain) where a link collects unused sections
// (--gc-sections): otherwise it would go with the unreferenced pointer, and a
// unit of one build would link against the other build's library silently.

#include "SysObj2.h"

#if defined(KD_PRINTER_ROOTS)
#include "SysObj.h"
using TEventRootObject = TRefObj;
using TUiRootObject = TObj;
#else
using TEventRootObject = TRefObject;
using TUiRootObject = TRefObject;
#endif

#if defined(KD_PRINTER_ROOTS)
extern "C" const char kdui_build_mark_printer;
[[gnu::used, gnu::retain]] static const char* const KdUiBuildMark = &kdui_build_mark_printer;
#else
extern "C" const char kdui_build_mark_corvello;
[[gnu::used, gnu::retain]] static const char* const KdUiBuildMark = &kdui_build_mark_corvello;
#endif
