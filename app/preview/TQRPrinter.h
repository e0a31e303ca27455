#pragma once

#include <QPrinterInfo>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "preview/InstalledPrinters.h"
#include "report/OutputPaper.h"
#include "report/PagePicture.h"

class QPrinter;
class TQuickRep;

enum class TQRPrinterDestination { PagePictures, Printer };
enum class TQRPrinterStatus { Ready, Busy, Finished };

// The pages of one generation, made fresh for every preview request and every print.
//
// Threads: made and configured on the user-interface thread. A preview's generation worker
// shares it (std::shared_ptr) and writes pages and status only through the locked calls of
// the generation side; whoever lets go last frees it. Everything marked "UI thread" is never
// touched by the worker.
class TQRPrinter {
public:
    // The printer connection starts on the printer at printerIndex among the installed ones
    // (the report's printer index; -1 is the default printer).
    explicit TQRPrinter(TQRPrinterDestination destination = TQRPrinterDestination::PagePictures,
                        int printerIndex = -1);
    ~TQRPrinter();
    TQRPrinter(const TQRPrinter&) = delete;
    TQRPrinter& operator=(const TQRPrinter&) = delete;

    // ---- UI thread ----
    TQRPrinterDestination destination() const { return destination_; }
    // Counted when the object was made.
    bool printerInstalled() const { return printerInstalled_; }
    // The installed printers' names as they were then, in the printing system's order.
    const QStringList& printerNames() const { return printerNames_; }

    // The report this object generates (not owned; the main window owns every report).
    void setReport(TQuickRep* report) { report_ = report; }
    TQuickRep* report() const { return report_; }
    void setTitle(const QString& title) { title_ = title; }
    QString title() const { return title_; }

    // The report's printer values, as at the start of every generation: printer, paper size,
    // orientation, copies (never collated), paper source, page range, duplex. Decides the output
    // paper. Asks the printing system, so only on this thread.
    void applyPrinterValues(const TQuickRep& report);
    const OutputPaper& outputPaper() const { return outputPaper_; }

    // The connection to a printer, set to the printer values; null while no printer is
    // installed. Owned here.
    QPrinter* printer() const { return printer_.get(); }
    // Drops the connection; a closed preview never prints again.
    void releasePrinter();

    // Screen pixels per inch that page pictures are recorded at (r).
    double resolution() const { return resolution_; }
    void setResolution(double r) { resolution_ = r; }

    // Called for every page-available notice delivered on this thread, with the number of
    // pages the notice carries.
    std::function<void(int)> onPagesAvailable;
    void deliverNotice(int pagesAvailable);

    // Replaces the pages with loaded ones on their paper: they count as finished, and a
    // generation still running is stopped and its further pages dropped.
    void loadPages(std::vector<PagePicture> pages, const OutputPaper& paper);

    // ---- any thread ----
    TQRPrinterStatus status() const;
    int pageCount() const;
    int pagesAvailable() const;
    bool pagesLoaded() const;
    bool generating() const;  // a generation was started and has not ended
    QString error() const;    // of the last generation; empty when it succeeded
    std::optional<PagePicture> page(int number) const;  // from 1
    std::vector<PagePicture> pages() const;

    void requestStop() { stop_.store(true); }
    bool stopRequested() const { return stop_.load(); }
    const std::atomic<bool>& stopFlag() const { return stop_; }

    // ---- generation side ----
    // A ticket names one generation; once the pages are replaced by loaded ones, calls with
    // an older ticket change nothing and return false.
    using Ticket = quint64;
    Ticket startGeneration();  // UI thread, before the worker starts: generating, status ready
    bool beginDocument(Ticket ticket);  // status busy, no pages
    bool addPage(Ticket ticket, const PagePicture& page);
    // Status finished; discard drops the pages (a stopped run). Returns the pages available.
    std::optional<int> endDocument(Ticket ticket, bool discard, const QString& error);

private:
    TQRPrinter(TQRPrinterDestination destination, int printerIndex, InstalledPrinters installed);
    QString chosenPrinterName(int index) const;

    const TQRPrinterDestination destination_;
    // Asked for once, with the default: every question to the printing system costs
    // milliseconds.
    const QStringList printerNames_;
    const bool printerInstalled_;
    const QString defaultChoice_;
    TQuickRep* report_ = nullptr;
    QString title_;
    OutputPaper outputPaper_;
    QPrinterInfo printerInfo_;  // of the printer that printer_ is on
    std::unique_ptr<QPrinter> printer_;
    double resolution_ = 96;

    std::atomic<bool> stop_{false};

    mutable std::mutex mutex_;  // guards everything below
    Ticket ticket_ = 0;
    bool generating_ = false;
    TQRPrinterStatus status_ = TQRPrinterStatus::Ready;
    std::vector<PagePicture> pages_;
    int pageCount_ = 0;
    bool loaded_ = false;
    QString error_;
};
