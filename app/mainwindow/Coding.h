#pragma once
// Coding: the class TCoding, which has no fields and no methods. The unit's
// start-up creates its one instance and the finish frees it; nothing else
// uses it.

class TCoding {};

// The instance while the unit runs; nullptr before and after.
TCoding* Coding();

// Counted unit start-up: the first Initialize creates the instance, the
// matching last Finalize frees it.
void Coding_Initialize();
void Coding_Finalize();
