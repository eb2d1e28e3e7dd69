// The accessible text interface of the log (LogView): installed once, before the
// first log view is made, so that a screen reader reads its lines and its caret.
#pragma once

void InstallLogViewAccessibility();
