#pragma once
// LabelUnit: the class TLabelClass, which has no fields and no methods. The unit's
// start-up creates its one instance and the finish frees it; nothing else
// uses it.

class TLabelClass {};

// The instance while the unit runs; nullptr before and after.
TLabelClass* LabelClass();

// Counted unit start-up: the first Initialize creates the instance, the
// matching last Finalize frees it.
void LabelUnit_Initialize();
void LabelUnit_Finalize();
