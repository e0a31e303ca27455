/*
 * Shows one page picture in a scroll area, scaled to a zoom that is either fixed or follows the
 * view's size. Changes of paper, resolution or zoom mode go through applyZoom(), which stores the
 * mode and zoom and then calls placePicture(). That computes the picture's size and corner, sets
 * the scroll bars to match and asks for a repaint. paintEvent() only reads these stored values, so
 * a change to what they depend on needs placePicture() before the next paint.
 */
#include "preview/TQRPreview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "preview/PreviewPageDrawing.h"

TQRPreview::TQRPreview(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("QRPreview"));
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
    horizontalScrollBar()->setSingleStep(16);
    verticalScrollBar()->setSingleStep(16);
    picture_ = zoom::pictureSize(paperWidth_, paperLength_, zoom_, S_);
}

void TQRPreview::setPaper(double widthTenths, double lengthTenths) {
    paperWidth_ = widthTenths;
    paperLength_ = lengthTenths;
    applyZoom(mode_, zoom::zoomFor(mode_, zoom_, size(), paperWidth_, paperLength_, S_));
}

void TQRPreview::setResolution(double S) {
    S_ = S;
    applyZoom(mode_, zoom::zoomFor(mode_, zoom_, size(), paperWidth_, paperLength_, S_));
}

void TQRPreview::zoomToWidth() {
    applyZoom(zoom::Mode::Width,
              zoom::zoomFor(zoom::Mode::Width, zoom_, size(), paperWidth_, paperLength_, S_));
}

void TQRPreview::zoomToFit() {
    applyZoom(zoom::Mode::Fit,
              zoom::zoomFor(zoom::Mode::Fit, zoom_, size(), paperWidth_, paperLength_, S_));
}

void TQRPreview::zoomTo100() { applyZoom(zoom::Mode::Fixed, zoom::accepted(zoom_, 100)); }

void TQRPreview::applyZoom(zoom::Mode mode, int proposed) {
    mode_ = mode;
    zoom_ = zoom::accepted(zoom_, proposed);
    placePicture(true);
}

void TQRPreview::showPage(int number, const PagePicture& page) {
    pageNumber_ = number;
    page_ = page;
    placePicture(true);
}

// The picture's size, corner and scroll ranges stay as they were; with no page held, paintEvent()
// leaves just the viewport's dark background.
void TQRPreview::clearPage(int number) {
    pageNumber_ = number;
    page_.reset();
    viewport()->update();
}

void TQRPreview::placePicture(bool scrollHome) {
    picture_ = zoom::pictureSize(paperWidth_, paperLength_, zoom_, S_);
    // Vw and Vh are the whole view's, scroll bars included.
    place_ = zoom::picturePlace(size(), picture_);
    const QSize room = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // The range is what the viewport cannot show: a corner at 10 and a picture 1000 wide in a
    // viewport of 800 give 0 to 210. A picture that fits gives 0 to 0.
    h->setRange(0, std::max(0, place_.x() + picture_.width() - room.width()));
    v->setRange(0, std::max(0, place_.y() + picture_.height() - room.height()));
    h->setPageStep(std::max(1, room.width()));
    v->setPageStep(std::max(1, room.height()));
    if (scrollHome) {
        h->setValue(0);
        v->setValue(0);
    }
    viewport()->update();
}

bool TQRPreview::event(QEvent* event) {
    // The base class runs first, so the viewport is already laid out for the new size when
    // placePicture() reads it.
    const bool handled = QAbstractScrollArea::event(event);
    // The view's own new size arrives here, not in resizeEvent(): that one reports the
    // viewport, which also changes when a scroll bar comes or goes.
    if (event->type() == QEvent::Resize && size() != lastSize_) {
        lastSize_ = size();
        // Width and fit depend on the view's size, so their zoom is worked out again and the page
        // scrolls home. A fixed zoom keeps its scroll position.
        if (mode_ != zoom::Mode::Fixed)
            applyZoom(mode_, zoom::zoomFor(mode_, zoom_, size(), paperWidth_, paperLength_, S_));
        else
            placePicture(false);
    }
    return handled;
}

void TQRPreview::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    placePicture(false);
}

// What was drawn moves along; only the strip that comes into view is drawn.
void TQRPreview::scrollContentsBy(int dx, int dy) { viewport()->scroll(dx, dy); }

void TQRPreview::paintEvent(QPaintEvent* event) {
    if (!page_) return;
    QPainter painter(viewport());
    // The page is drawn where it shows, however far it is zoomed.
    painter.setClipRegion(event->region());
    // With the corner at 10 and the bar at 30, the page starts at -20, so its first 20 pixels lie
    // left of the viewport.
    painter.translate(place_.x() - horizontalScrollBar()->value(),
                      place_.y() - verticalScrollBar()->value());
    drawPreviewPage(painter, *page_, picture_);
}
