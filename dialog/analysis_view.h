// The analysis window as the dialog sees it: opened by "Auswertung", then given the
// analysis of the last Compute and Start whenever one of them has run. The Qt
// program realises it as a window of its own; tests record what it was given.
#pragma once

#include "analysis_data.h"

class AnalysisView {
public:
    virtual ~AnalysisView() = default;
    // Shows the window (there is one) or brings it to the front.
    virtual void Open() = 0;
    // False until Open, and again once the user has closed it.
    virtual bool IsOpen() const = 0;
    // Replaces what the window shows.
    virtual void Show(const AnalysisData& data) = 0;
};
