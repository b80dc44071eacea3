// The log-in step's forms, made through the application so that the log-in
// form is the program's main form (apart from UserLogInStep.cpp: the
// application's header and the controls' header name their event types
// alike).
#include "UserLogInStep.h"

#include "HelperFormUnit.h"
#include "UserUnit.h"

#include "vclApplication.h"

TVclForm* TUserLogInStep::CreateLogInForm(TVCLApplication& app)
{
    TUserForm* form = nullptr;
    app.CreateForm(form);
    FForm = form;
    return form;
}

void TUserLogInStep::CreateHelperForm(TVCLApplication& app)
{
    THelperForm* helper = nullptr;
    app.CreateForm(helper);
    FHelper = helper;
}
