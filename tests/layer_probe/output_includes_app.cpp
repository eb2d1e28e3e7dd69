// Must not compile: output/ sees numerics/ and itself, not app/.
#include "number_format.h"
#include "app/solver_dlg.h"
