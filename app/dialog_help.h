// What the dialog tells about itself beyond its template: accessible names for the
// controls that have no label.
#pragma once

class QtDialogWindow;

void AddDialogHelp(QtDialogWindow& window);
