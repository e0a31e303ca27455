#pragma once

#include <QPainter>
#include <QPicture>
#include <memory>

#include "report/PageDestination.h"

class QPrinter;

// A composition run straight onto a printer. The printer draws from the corner of its printable
// area; the mapping subtracts that corner's offset (in whole tenths) so that every position is
// still measured from the paper's corner. Pages outside the page range are laid out all the same
// but into a throwaway picture, so the printer gets only the pages of the range. The printer's
// job starts with the first page sent. The printer is not owned and must outlive the run.
class PrinterPageDestination : public PageDestination {
public:
    // firstPage and lastPage both 0: every page.
    PrinterPageDestination(QPrinter& printer, int firstPage, int lastPage);
    ~PrinterPageDestination() override;

    bool beginDocument(QString* error) override;
    DeviceMapping mapping() const override { return mapping_; }
    QPainter* newPage(QString* error) override;
    bool endDocument(bool cancelled, QString* error) override;

    int pagesLaidOut() const { return pagesLaidOut_; }
    int pagesSent() const { return pagesSent_; }

    // The mapping onto this printer as it is set now: its resolution, and the offsets of its
    // printable area's corner from the paper's corner, in whole tenths.
    static DeviceMapping mappingFor(const QPrinter& printer);
    static bool pageInRange(int page, int firstPage, int lastPage);

private:
    void endThrowaway();

    QPrinter& printer_;
    int firstPage_;
    int lastPage_;
    DeviceMapping mapping_;
    int pagesLaidOut_ = 0;
    int pagesSent_ = 0;
    QPainter printerPainter_;
    std::unique_ptr<QPicture> throwaway_;
    std::unique_ptr<QPainter> throwawayPainter_;
};
