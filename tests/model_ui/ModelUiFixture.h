#pragma once
// The program state with its widget half: the model units, the widget
// state and the widget side of the model's seams, for tests that put real
// widgets (offscreen) in front of the tables.

#include "../model/ModelStateFixture.h"

#include "GeneralUnitUi.h"
#include "ModelMessagesUi.h"
#include "MyTypeUi.h"

namespace modeltest {

class TModelUiUnits {
public:
    TModelUiUnits()
    {
        MyTypeUi_Initialize();
        GeneralUnitUi_Initialize();
        InstallModelViewUi();
    }
    ~TModelUiUnits()
    {
        RemoveModelViewUi();
        GeneralUnitUi_Finalize();
        MyTypeUi_Finalize();
    }
    TModelUiUnits(const TModelUiUnits&) = delete;
    TModelUiUnits& operator=(const TModelUiUnits&) = delete;
};

class TUiStateTest : public TStateTest {
protected:
    TMyTypeUi& Ui() { return MyTypeUi(); }

    TModelUiUnits FUiUnits;
};

} // namespace modeltest
