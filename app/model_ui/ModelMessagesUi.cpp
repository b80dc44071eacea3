#include "ModelMessagesUi.h"

#include "MessageBoxUnit.h"
#include "uiSeams.h"

namespace {
TModelMessagesUi GMessagesUi;
IModelMessages* GPrevious = nullptr;
bool GInstalled = false;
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
    return MessageBoxClass()->Confirm(text, defaultYes ? mbYes : mbNo);
}

void TModelMessagesUi::Beep()
{
    ::Beep();
}

void InstallModelMessagesUi()
{
    if (GInstalled)
        return;
    GPrevious = SetHost<IModelMessages>(&GMessagesUi);
    GInstalled = true;
}

void RemoveModelMessagesUi()
{
    if (!GInstalled)
        return;
    SetHost<IModelMessages>(GPrevious);
    GPrevious = nullptr;
    GInstalled = false;
}
