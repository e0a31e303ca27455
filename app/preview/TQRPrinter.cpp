/*
 * Holds the printer connection and the pages of a generation. The constructor picks a printer from
 * the installed ones, and applyPrinterValues() copies a report's settings onto it, reads back what
 * the device took and hands that to chooseOutputPaper(). A generation then runs startGeneration(),
 * beginDocument(), addPage() for its pages and endDocument(), with the ticket from the first call.
 * A call whose ticket is no longer the current one changes nothing. One mutex guards the ticket,
 * pages, count, status and error, so each locked call sees them in step.
 */
#include "preview/TQRPrinter.h"

#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <optional>

#include "preview/ChosenPrinter.h"
#include "preview/InstalledPrinters.h"
#include "preview/OutputPaperChoice.h"
#include "report/TQuickRep.h"

namespace {

QPrinter::PaperSource paperSource(TQRBin bin) {
    switch (bin) {
        case TQRBin::First:
            return QPrinter::OnlyOne;
        case TQRBin::Upper:
            return QPrinter::Upper;
        case TQRBin::Lower:
            return QPrinter::Lower;
        case TQRBin::Middle:
            return QPrinter::Middle;
        case TQRBin::Manual:
            return QPrinter::Manual;
        case TQRBin::Envelope:
            return QPrinter::Envelope;
        case TQRBin::EnvManual:
            return QPrinter::EnvelopeManual;
        case TQRBin::Auto:
            return QPrinter::Auto;
        case TQRBin::Tractor:
            return QPrinter::Tractor;
        case TQRBin::SmallFormat:
            return QPrinter::SmallFormat;
        case TQRBin::LargeFormat:
            return QPrinter::LargeFormat;
        case TQRBin::LargeCapacity:
            return QPrinter::LargeCapacity;
        case TQRBin::Cassette:
            return QPrinter::Cassette;
        case TQRBin::Last:
            return QPrinter::FormSource;
    }
    // A value with no case above falls back to the printer's automatic choice.
    return QPrinter::Auto;
}

// The printer's own entry for a paper, when its list holds it. A queue that states no list
// (a raw queue) takes whatever it is sent.
std::optional<QPageSize> offeredSize(const QPrinterInfo& info, const QPageSize& wanted) {
    if (!wanted.isValid()) return std::nullopt;
    const QList<QPageSize> offered = info.supportedPageSizes();
    if (offered.isEmpty()) return wanted;
    for (const QPageSize& size : offered)
        if (size.isEquivalentTo(wanted) || (size.id() == wanted.id())) return size;
    return std::nullopt;
}

// A size the device does not take is ignored silently: read it back.
bool setPaper(QPrinter& printer, const std::optional<QPageSize>& size) {
    return size && printer.setPageSize(*size) &&
           printer.pageLayout().pageSize().isEquivalentTo(*size);
}

}  // namespace

TQRPrinter::TQRPrinter(TQRPrinterDestination destination, int printerIndex)
    : TQRPrinter(destination, printerIndex, installedPrinters()) {}

// The members are initialised in their declared order: the name list is moved in first, so the
// later ones must read printerNames_ and not the emptied installed.names.
TQRPrinter::TQRPrinter(TQRPrinterDestination destination, int printerIndex,
                       InstalledPrinters installed)
    : destination_(destination),
      printerNames_(std::move(installed.names)),
      printerInstalled_(!printerNames_.isEmpty()),
      defaultChoice_(defaultPrinterChoice(printerNames_, installed.defaultName)) {
    if (!printerInstalled_) return;
    printerInfo_ = QPrinterInfo::printerInfo(chosenPrinterName(printerIndex));
    printer_ = std::make_unique<QPrinter>(printerInfo_, QPrinter::HighResolution);
}

QString TQRPrinter::chosenPrinterName(int index) const {
    return printerListed(printerNames_, index) ? printerNames_.at(index) : defaultChoice_;
}

TQRPrinter::~TQRPrinter() = default;

void TQRPrinter::releasePrinter() {
    printer_.reset();
    printerInfo_ = QPrinterInfo();
}

void TQRPrinter::applyPrinterValues(const TQuickRep& report) {
    PaperChoiceInput in;
    in.reportPaper = report.Page.paperSize();
    in.reportOrientation = report.Page.orientation();
    in.reportWidth = report.Page.width();
    in.reportLength = report.Page.length();
    in.printerInstalled = printerInstalled_;
    // After releasePrinter() a printer still counts as installed but there is no connection, so
    // both cases choose the paper from the report's values alone.
    if (!printerInstalled_ || !printer_) {
        in.printerInstalled = false;
        outputPaper_ = chooseOutputPaper(in);
        return;
    }

    const TQuickRepPrinterSettings& settings = report.PrinterSettings;
    // The printer made with this object is reused when it is the chosen one.
    const QString chosen = chosenPrinterName(settings.PrinterIndex);
    if (printerInfo_.printerName() != chosen) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(chosen);
        // A printer that can no longer be found leaves the previous one in use.
        if (!info.isNull()) printerInfo_ = info;
    }
    if (!printerInfo_.isNull() && printer_->printerName() != printerInfo_.printerName())
        printer_->setPrinterName(printerInfo_.printerName());
    const QPrinterInfo& info = printerInfo_;

    // The position of each paper size is its Windows paper code.
    const QPageSize wanted(QPageSize::id(static_cast<int>(in.reportPaper)));
    // True only if the printer offers the size, accepts it and reports it back.
    in.paperSupported = setPaper(*printer_, offeredSize(info, wanted));

    const auto orientation = in.reportOrientation == TPrinterOrientation::poLandscape
                                 ? QPageLayout::Landscape
                                 : QPageLayout::Portrait;
    in.orientationSettable = printer_->setPageOrientation(orientation);
    // A refused orientation puts the printer back to portrait, and chooseOutputPaper() learns of
    // the refusal through the flag.
    if (!in.orientationSettable) printer_->setPageOrientation(QPageLayout::Portrait);

    printer_->setCopyCount(printer_->supportsMultipleCopies() ? settings.Copies : 1);
    // A fresh printer collates, and the job would ask for it; the settings hold no such choice.
    printer_->setCollateCopies(false);
    printer_->setPaperSource(paperSource(settings.OutputBin));
    // Pages 2 to 5 set a range; 0 and 0, or a first page after the last, such as 5 and 2, select
    // all pages.
    if ((settings.FirstPage > 0 || settings.LastPage > 0) &&
        settings.FirstPage <= settings.LastPage) {
        printer_->setPrintRange(QPrinter::PageRange);
        printer_->setFromTo(settings.FirstPage, settings.LastPage);
    } else {
        printer_->setPrintRange(QPrinter::AllPages);
        printer_->setFromTo(0, 0);
    }
    if (settings.Duplex) printer_->setDuplex(QPrinter::DuplexAuto);

    // Read after the paper was set, so this is the size the printer really holds, even when it
    // refused the report's.
    const QSizeF current = printer_->pageLayout().pageSize().size(QPageSize::Millimeter);
    // The shorter side counts as the width, whatever the orientation, in tenths of a millimetre:
    // A4, 210 by 297 mm, gives 2100 by 2970.
    in.printerPortraitWidth = qMin(current.width(), current.height()) * 10.0;
    in.printerPortraitLength = qMax(current.width(), current.height()) * 10.0;
    outputPaper_ = chooseOutputPaper(in);
}

void TQRPrinter::deliverNotice(int pagesAvailable) {
    if (onPagesAvailable) onPagesAvailable(pagesAvailable);
}

void TQRPrinter::loadPages(std::vector<PagePicture> pages, const OutputPaper& paper) {
    requestStop();
    outputPaper_ = paper;
    // The stop request above does not wait for the worker. A page it adds before this lock is
    // replaced below, and one it tries to add afterwards carries an old ticket and is refused.
    std::lock_guard lock(mutex_);
    ++ticket_;  // detaches a generation still running
    generating_ = false;
    pages_ = std::move(pages);
    pageCount_ = static_cast<int>(pages_.size());
    status_ = TQRPrinterStatus::Finished;
    loaded_ = true;
    error_.clear();
}

TQRPrinterStatus TQRPrinter::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

int TQRPrinter::pageCount() const {
    std::lock_guard lock(mutex_);
    return pageCount_;
}

int TQRPrinter::pagesAvailable() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(pages_.size());
}

bool TQRPrinter::pagesLoaded() const {
    std::lock_guard lock(mutex_);
    return loaded_;
}

bool TQRPrinter::generating() const {
    std::lock_guard lock(mutex_);
    return generating_;
}

QString TQRPrinter::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::optional<PagePicture> TQRPrinter::page(int number) const {
    std::lock_guard lock(mutex_);
    // Page 1 is index 0; 0 or a number past the last page gives nothing.
    if (number < 1 || number > static_cast<int>(pages_.size())) return std::nullopt;
    // Copied under the lock, since addPage() may move the vector's storage while the caller still
    // uses its page.
    return pages_[static_cast<size_t>(number - 1)];
}

std::vector<PagePicture> TQRPrinter::pages() const {
    std::lock_guard lock(mutex_);
    return pages_;
}

// Takes a new ticket, which makes the calls of a generation still running void. The old pages stay
// readable until beginDocument() clears them.
TQRPrinter::Ticket TQRPrinter::startGeneration() {
    std::lock_guard lock(mutex_);
    generating_ = true;
    status_ = TQRPrinterStatus::Ready;
    return ++ticket_;
}

bool TQRPrinter::beginDocument(Ticket ticket) {
    std::lock_guard lock(mutex_);
    if (ticket != ticket_) return false;
    status_ = TQRPrinterStatus::Busy;
    pages_.clear();
    pageCount_ = 0;
    error_.clear();
    return true;
}

bool TQRPrinter::addPage(Ticket ticket, const PagePicture& page) {
    std::lock_guard lock(mutex_);
    if (ticket != ticket_) return false;
    pages_.push_back(page);
    pageCount_ = static_cast<int>(pages_.size());
    return true;
}

// No value means the ticket was outdated; 0 means the current run ended with no pages, as after a
// discard. The status becomes finished even on failure, so only the error text tells success from
// failure.
std::optional<int> TQRPrinter::endDocument(Ticket ticket, bool discard, const QString& error) {
    std::lock_guard lock(mutex_);
    if (ticket != ticket_) return std::nullopt;
    generating_ = false;
    if (discard) pages_.clear();
    pageCount_ = static_cast<int>(pages_.size());
    status_ = TQRPrinterStatus::Finished;
    error_ = error;
    return static_cast<int>(pages_.size());
}
