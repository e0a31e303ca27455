#include "report/ReportComposer.h"

// Placeholder run: one blank page of the output paper. Replaced by the full composition.
CompositionResult composePages(TQuickRep&, PageDestination& destination, const OutputPaper&,
                               const std::atomic<bool>* stopRequested) {
    CompositionResult result;
    QString error;
    if (!destination.beginDocument(&error) || !destination.newPage(&error)) {
        result.error = error;
        return result;
    }
    result.pageCount = 1;
    result.cancelled = stopRequested && stopRequested->load();
    if (!destination.endDocument(result.cancelled, &error)) result.error = error;
    return result;
}

CompositionResult composeReport(TQuickRep& report, PageDestination& destination,
                                const OutputPaper& paper, const std::atomic<bool>* stopRequested) {
    if (!report.tryMarkBusy()) return CompositionResult{true, false, 0, {}};
    CompositionResult result = composePages(report, destination, paper, stopRequested);
    report.markFree();
    return result;
}
