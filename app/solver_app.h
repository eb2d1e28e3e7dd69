// The application object: shows the dialog when the program starts; the program
// ends when the dialog ends.
#pragma once

#include <string>

class CSolverApp {
public:
    // Runs the dialog modally and returns false, so that the program ends. An
    // exercise file given (the command line's) is opened once the dialog shows.
    bool InitInstance(const std::string& exerciseFile = std::string());
};
