// The application object: shows the dialog when the program starts; the program
// ends when the dialog ends.
#pragma once

class CSolverApp {
public:
    // Runs the dialog modally and returns false, so that the program ends.
    bool InitInstance();
};
