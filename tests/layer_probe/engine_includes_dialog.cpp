// Must not compile: the run engine sees the layers below it, not the dialog.
#include "solver_commands.h"
#include "app/solver_dlg.h"
