/*
 * Implements IModelMessages by passing each message to the program's message box. One static
 * instance is installed for the model by InstallModelMessagesUi and withdrawn by
 * RemoveModelMessagesUi.
 */
#include "ModelMessagesUi.h"

#include "MessageBoxUnit.h"
#include "uiSeams.h"

namespace {
TModelMessagesUi GMessagesUi;
THostInstallation<IModelMessages> GInstallation;
} // namespace

void TModelMessagesUi::ShowError(const QString& text)
{
    MessageBoxClass()->ShowError(text);
}

void TModelMessagesUi::ShowInfo(const QString& text)
{
    MessageBoxClass()->ShowInfo(text);
}

bool TModelMessagesUi::Confirm(const QString& text, bool defaultYes)
{
    // The defaultYes flag picks which button, mbYes or mbNo, is the default of the confirmation
    // box.
    return MessageBoxClass()->Confirm(text, defaultYes ? mbYes : mbNo);
}

void TModelMessagesUi::Beep()
{
    ::Beep();
}

void InstallModelMessagesUi()
{
    GInstallation.Install(&GMessagesUi);
}

void RemoveModelMessagesUi()
{
    GInstallation.Remove();
}
