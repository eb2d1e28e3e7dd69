// Must not compile: numerics/ sees only its own headers.
#include "problem_catalogue.h"
#include "dialog_window.h"
