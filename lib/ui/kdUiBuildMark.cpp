// The mark of the framework's build a program links (kdUiRoots.h). The
// common name below is defined by both builds' marks: a program with units
// of both does not link.

#if defined(KD_PRINTER_ROOTS)
extern "C" const char kdui_build_mark_printer = 0;
#else
extern "C" const char kdui_build_mark_corvello = 0;
#endif

extern "C" const char a_program_links_kdui_or_kdui_printer_never_both = 0;
