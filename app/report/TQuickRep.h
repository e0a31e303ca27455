#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

#include "report/QRTypes.h"
#include "report/TQRBand.h"
#include "report/TQRFont.h"
#include "report/TQRFrame.h"
#include "report/TQRFunctions.h"
#include "report/TQRItem.h"
#include "report/TQRPage.h"
#include "report/TQuickRepPrinterSettings.h"

// A report: one form's page, fonts, print settings, bands and report-level items.
// Not copyable: generations hold it by reference and its busy flag is shared between threads.
class TQuickRep {
public:
    TQuickRep() = default;
    TQuickRep(const TQuickRep&) = delete;
    TQuickRep& operator=(const TQuickRep&) = delete;

    QString Name;
    int Tag = 0;
    TQRDesignBounds Bounds;  // px: place in its group box, and the page size derived
    TQRFrame Frame;
    TQRFont Font;
    TQRFunctions Functions;
    TReportOptions Options = FirstPageHeader | LastPageFooter;
    TQRPage Page;
    TQuickRepPrinterSettings PrinterSettings;
    bool PrintIfEmpty = true;
    bool SnapToGrid = true;
    TQRUnit Units = TQRUnit::MM;
    QString ReportTitle;
    bool ShowProgress = true;
    QStringList Description;

    std::vector<TQRBand> Bands;   // stored order
    std::vector<TQRItem> Items;   // report-level items, stored order

    int zoom() const { return zoom_; }
    bool setZoom(int zoom);  // false, keeping the zoom, outside 1 to 300

    // The first band of a kind, by BandType rather than stored order.
    TQRBand* band(TQRBandType type);
    const TQRBand* band(TQRBandType type) const;
    TQRBand* titleBand() { return band(TQRBandType::rbTitle); }
    TQRBand* detailBand() { return band(TQRBandType::rbDetail); }

    // The width between the margins in whole design pixels, in tenths.
    double bandWidthTenths() const;

    // Applies the paper-size rule for the new orientation and derives the design values again.
    void setOrientation(TPrinterOrientation orientation);

    // Report size, band widths and design positions, and every item's design bounds,
    // all derived from the tenths values.
    void deriveDesignValues();

    // The font a label draws in: its own or its band's (the report's), sized by FontSize.
    TQRFont effectiveFont(const TQRLabel& label) const;

    // One generation at a time: tryMarkBusy() fails while another holds the report.
    bool tryMarkBusy() { return !busy_.exchange(true); }
    void markFree() { busy_.store(false); }
    bool isBusy() const { return busy_.load(); }

private:
    int zoom_ = 100;
    std::atomic<bool> busy_{false};
};
