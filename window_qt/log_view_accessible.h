// The accessible text interface of the log (LogView): installed by the window that
// makes a log view, before it makes it, so that a screen reader reads its lines and
// its caret.
#pragma once

void InstallLogViewAccessibility();
