#pragma once

#include <QString>
#include <atomic>

#include "report/OutputPaper.h"
#include "report/PageDestination.h"
#include "report/TQuickRep.h"

struct CompositionResult {
    bool refused = false;    // the report was busy: nothing was done
    bool cancelled = false;  // a stop request ended the run early
    int pageCount = 0;
    QString error;           // empty when the run succeeded

    bool ok() const { return !refused && error.isEmpty(); }
};

// One composition run of a report without data into a destination. The caller must hold the
// report's busy mark (TQuickRep::tryMarkBusy) for the length of the run; stopRequested, when
// given, is read once the page is laid out.
CompositionResult composePages(TQuickRep& report, PageDestination& destination,
                               const OutputPaper& paper,
                               const std::atomic<bool>* stopRequested = nullptr);

// The same, taking and releasing the busy mark itself: refused at once while the report is busy.
CompositionResult composeReport(TQuickRep& report, PageDestination& destination,
                                const OutputPaper& paper,
                                const std::atomic<bool>* stopRequested = nullptr);
