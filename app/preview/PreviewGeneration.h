#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "report/OutputPaper.h"

class TQRPrinter;
class TQuickRep;

// Generation of a report's pages for the preview, on a worker thread of its own.
namespace PreviewGeneration {

// Starts the worker and returns at once. The caller, on the UI thread, has already marked the
// report busy and applied the printer values; the worker composes the report into page
// pictures of the paper at resolution r, stores them in the printer object, sends a
// page-available notice for every finished page and one more when the document has ended,
// then marks the report free. Stopped (TQRPrinter::requestStop), it discards the pages.
// The report must outlive the run; the worker shares the printer object and may free it.
// Throws std::system_error when no thread can be started; the report is then marked free.
void start(TQuickRep& report, std::shared_ptr<TQRPrinter> printer, const OutputPaper& paper,
           double r);

// Workers started and not yet ended.
int running();
// Waits until no worker runs and joins them all: a generation then no longer touches any
// report. For the end of the program, which must not free the reports before; a stopped worker
// ends once its page is laid out.
void waitUntilIdle();
// The same for tests, bounded; false if the time ran out first.
bool waitUntilIdle(std::chrono::milliseconds timeout);

// Test seam: called on the worker thread before the report is composed, so that a test can
// hold a generation. Taken by each worker when it starts.
void setBeforeComposeHook(std::function<void()> hook);
// Test seam: called on the waiting thread when waitUntilIdle finds workers running, just
// before it waits for them, so that a test can release a held generation only then.
void setIdleWaitHook(std::function<void()> hook);

}  // namespace PreviewGeneration
