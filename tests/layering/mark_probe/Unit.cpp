// A unit that sees the framework's class roots, as every framework unit and
// every program unit using its classes does: it names its build's mark.
#include "kdUiRoots.h"
