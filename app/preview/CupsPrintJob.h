#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class QPrinter;

// Hands a finished print document to the CUPS queue and tells whether the scheduler took it.
// Qt's own hand-over ignores the scheduler's answer, so the program writes the document to a
// file and submits it here, where a refused job is seen.
namespace CupsPrintJob {

using Options = QList<QPair<QByteArray, QByteArray>>;

struct Result {
    int jobId = 0;  // the scheduler's id; 0 when no job was made
    QString error;  // the printing system's own text when it refused

    bool ok() const { return jobId > 0; }
};

// The job options a print on this printer asks for: paper, copies, collation, sides and the
// landscape flag, as Qt's own CUPS hand-over sends them.
Options optionsFor(const QPrinter& printer);

// printerName may carry a CUPS instance ("queue/instance"); the job goes to the queue.
Result submit(const QString& printerName, const QString& documentFile, const QString& title,
              const Options& options);

// Test seam: called on the calling thread just before the document goes to the scheduler, so
// that a test can take the scheduler away at that moment. Pass {} to remove it.
void setBeforeSubmitHook(std::function<void()> hook);

}  // namespace CupsPrintJob
