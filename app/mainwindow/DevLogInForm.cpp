// The dev log-in's hidden form, made through the application so that it is
// the program's main form (apart from DevLogIn.cpp: the application's
// header and the controls' header name their event types alike).
#include "DevLogIn.h"

#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "PathBaseUnit.h"

#include "vclApplication.h"

namespace {

// Only a close the program asked for goes through.
class TDevLogInForm : public TVclForm {
public:
    explicit TDevLogInForm(const bool& ending) : FEnding(ending) {}

protected:
    void FormCloseQuery(bool& canClose) override { canClose = FEnding; }

private:
    const bool& FEnding;
};

} // namespace

TVclForm* TDevLogInStep::CreateLogInForm(TVCLApplication& app)
{
    TDevLogInForm* form = nullptr;
    app.CreateForm(form, FEnding);
    FForm = form;
    // The form never shows: the loop starts with the main window.
    app.SetShowMainForm(false);
    TMyType& my = MyType();
    MyTypeUi().UserForm = form;
    // As the log-in form decides: a folder that cannot be the root is passed over.
    const QString root = PathBase().ReadDataRoot();
    my.DataRoot = PathBase().UsableDataRoot(root) ? root : PathBase().DefaultDataRoot();
    PathBase().LoadBaseList(QStringLiteral("baseuser"));
    return form;
}
