#pragma once
// Library reports (assertions and exceptions, see wpExceptions.h) shown in a
// message box: an assertion in an error box with no caption, an exception in
// one captioned "Application Error". The box goes through the message-box
// seam, so tests script it like any other. Reports from other threads, or
// while no QApplication runs, go on to the sink that was there before.

#include "wpExceptions.h"

#include <string>

// Installs the sink; does nothing and returns false without a QApplication.
// Counted: the last RemoveUiReportSink puts the previous sink back.
bool InstallUiReportSink();
void RemoveUiReportSink();

// The sink itself.
void ShowReportInMessageBox(TReportKind kind, const std::string& text);
