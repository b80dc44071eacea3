#pragma once
// PathBaseUi: the widget side of the database location. The folder dialog
// opens over the main window; the chosen folder goes to
// TPathBase::MoveDatabases, which does the move and asks its questions.

// False when the dialog was cancelled or nothing moved.
bool ChooseDatabaseFolder();
