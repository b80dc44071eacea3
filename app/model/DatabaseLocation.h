#pragma once
// The forms a move of the databases acts on. The main window installs its
// implementation; without one nothing is shown and the model work is done.

class IDatabaseLocationHost {
public:
    virtual ~IDatabaseLocationHost() = default;
    virtual void HideEditors() {}
    // Disables the main window and shows the log-in form in its log-in mode.
    virtual void ShowLogInForm() {}
    // The filter choice back to its first item.
    virtual void ResetFilterChoice() {}
    // After a switch to databases found in the chosen folder: page 0 with
    // the expenses as the view, the page layout reset.
    virtual void ResetPageLayout() {}
};

// Returns the previous host.
IDatabaseLocationHost* SetDatabaseLocationHost(IDatabaseLocationHost* host);
