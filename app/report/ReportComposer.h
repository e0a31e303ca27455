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

// The page a run lays out, in tenths of a millimetre.
struct PageGeometry {
    double length = 0;         // L
    double topMargin = 0;      // T
    double bottomMargin = 0;   // B
    double leftMargin = 0;     // Lm
    double extentDown = 0;     // P: the output paper's extent down the report's page
    double footerReserve = 0;  // summed heights of the page-footer bands
};

// The fit test: whether a band of the given height starts a new page before it is printed.
// Heights are compared rounded; the first band always starts the first page, and a band too
// tall for an empty page stays where it is.
bool bandStartsNewPage(const PageGeometry& page, double bandHeight, int pageCount,
                       int currentPosition);

// Margins that leave no room across or down are both set to 0; true when one pair changed.
bool checkMargins(TQRPage& page);
