#pragma once

#include <memory>

class TQRPrinter;

// Carries page-available notices from generation workers to the user-interface thread.
//
// A worker records the notice in a locked queue and posts a wake-up through the UI thread's
// event queue; the UI thread then hands each notice to its printer object, if that still
// exists. No data travels inside the Qt event itself, so every hand-over between the threads
// goes through this queue's own mutex.
namespace PageNotices {

// UI thread: makes the receiver that lives on this thread. Must run before the first post().
void prepare();

// Any thread.
void post(std::weak_ptr<TQRPrinter> printer, int pagesAvailable);

// UI thread: delivers every notice queued so far, at once.
void deliverPending();

}  // namespace PageNotices
