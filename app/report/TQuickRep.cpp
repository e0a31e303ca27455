/*
 * Derives a report's design geometry in pixels from its sizes in tenths of a millimetre. The
 * tenths are the source, so after a change to them deriveDesignValues has to run before Bounds is
 * read again; setOrientation does this itself. The other methods find a band by kind, guard the
 * zoom range and settle a label's font.
 */
#include "report/TQuickRep.h"

#include <algorithm>

#include "report/Measures.h"

using measures::nearest;
using measures::pxToTenths;
using measures::tenthsToPx;

bool TQuickRep::setZoom(int zoom) {
    if (zoom < 1 || zoom > 300) return false;
    zoom_ = zoom;
    return true;
}

TQRBand* TQuickRep::band(TQRBandType type) {
    for (auto& b : Bands)
        if (b.BandType == type) return &b;
    return nullptr;
}

const TQRBand* TQuickRep::band(TQRBandType type) const {
    for (const auto& b : Bands)
        if (b.BandType == type) return &b;
    return nullptr;
}

double TQuickRep::bandWidthTenths() const {
    // Page width and margin sum become whole pixels before the subtraction, so the result can
    // differ slightly from the same sum done in tenths.
    return pxToTenths(tenthsToPx(Page.width()) - tenthsToPx(Page.LeftMargin + Page.RightMargin));
}

void TQuickRep::setOrientation(TPrinterOrientation orientation) {
    Page.setOrientation(orientation);
    deriveDesignValues();
}

namespace {

void deriveItemBounds(TQRDesignBounds& bounds, const TQRItemSize& size) {
    bounds.Left = tenthsToPx(size.Left);
    bounds.Top = tenthsToPx(size.Top);
    bounds.Width = tenthsToPx(size.Width);
    bounds.Height = tenthsToPx(size.Height);
}

void deriveItem(TQRItem& item) {
    std::visit([](auto& i) { deriveItemBounds(i.Bounds, i.Size); }, item);
}

int bandOrder(TQRBandType type) {
    // Design view stacks bands by kind; only title and detail occur in these layouts.
    return type == TQRBandType::rbTitle ? 0 : (type == TQRBandType::rbPageHeader ? 1 : 2);
}

}  // namespace

void TQuickRep::deriveDesignValues() {
    Bounds.Width = tenthsToPx(Page.width());
    Bounds.Height = tenthsToPx(Page.length());

    const double width = bandWidthTenths();
    std::vector<TQRBand*> byKind;
    for (auto& b : Bands) byKind.push_back(&b);
    // Pointers are sorted, not the bands, so Bands keeps its stored order; the stable sort keeps
    // bands of equal rank in that order too.
    std::stable_sort(byKind.begin(), byKind.end(), [](const TQRBand* a, const TQRBand* b) {
        return bandOrder(a->BandType) < bandOrder(b->BandType);
    });
    int top = tenthsToPx(Page.TopMargin);
    for (TQRBand* b : byKind) {
        b->Size.Width = width;
        b->Bounds.Left = tenthsToPx(Page.LeftMargin);
        b->Bounds.Top = top;
        b->Bounds.Width = tenthsToPx(b->Size.Width);
        b->Bounds.Height = tenthsToPx(b->Size.Height);
        // Adding up the pixel heights makes each band start exactly where the one above ends.
        top += b->Bounds.Height;
        for (auto& item : b->Items) deriveItem(item);
    }
    for (auto& item : Items) deriveItem(item);
}

TQRFont TQuickRep::effectiveFont(const TQRLabel& label) const {
    TQRFont font = label.ParentFont ? Font : label.Font;
    // Works on a copy, and setSize changes the height along with the size.
    if (label.FontSize > 0) font.setSize(label.FontSize);
    return font;
}
