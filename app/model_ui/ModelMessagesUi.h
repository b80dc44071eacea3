#pragma once
// Bookkeeping messages shown in the program's message box (TMessageBoxClass,
// which goes through the message-box seam, so tests can still script it).

#include "ModelMessages.h"

class TModelMessagesUi : public IModelMessages {
public:
    void ShowError(const QString& text) override;
    void ShowInfo(const QString& text) override;
    bool Confirm(const QString& text, bool defaultYes = true) override;
    void Beep() override;
};

// Installs one TModelMessagesUi for the program's run; the program's start-up
// calls it once the framework units are up.
void InstallModelMessagesUi();
void RemoveModelMessagesUi();
