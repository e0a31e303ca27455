#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "report/PagePicture.h"
#include "report/PaperSizes.h"

class QWidget;
class TQuickRep;

// The preview's Print command: the report laid out again straight onto a fresh printer with the
// report's printer values, or the pages loaded from a file printed as they are.
namespace ReportPrinting {

enum class Outcome {
    Printed,      // the printing system took the job
    NothingSent,  // the page range held none of the pages: no job was made
    Refused,      // the report was busy, or a print was already under way: nothing done
    NoPrinter,    // no printer is installed: nothing done
    Failed,       // see error, the text for the standard error box
};

struct Result {
    Outcome outcome = Outcome::Refused;
    QString error;
    int jobId = 0;
    int pagesLaidOut = 0;
    int pagesSent = 0;
};

// The report on its chosen printer, with the progress window shown for the length of the
// print. Runs on the user-interface thread; the report is busy until the job is handed over.
Result printReport(TQuickRep& report, QWidget* parent = nullptr);

// Loaded pages on the report's chosen printer, copies and paper source, in the paper and
// orientation the file's first page matched (if any): the pages of the report's page range,
// each stretched over the printable area, one sheet each. No progress window.
Result printLoadedPages(const std::vector<PagePicture>& pages, const TQuickRep& report,
                        std::optional<PaperMatch> loadedPaper);

}  // namespace ReportPrinting
