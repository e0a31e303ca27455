#pragma once

#include <QAbstractScrollArea>
#include <optional>

#include "preview/ZoomRules.h"
#include "report/PagePicture.h"

// The page view of the preview: one page picture, drawn scaled to the zoom, with scroll bars
// that follow while dragged. Holds the zoom state: zoom, mode, and the current page number.
class TQRPreview : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TQRPreview(QWidget* parent = nullptr);

    // The paper as the page lies, in tenths of a millimetre, and the screen's pixels per inch.
    void setPaper(double widthTenths, double lengthTenths);
    void setResolution(double S);

    int zoom() const { return zoom_; }
    zoom::Mode mode() const { return mode_; }
    // Each applies its zoom rule to the current view size; the page is placed again.
    void zoomToWidth();
    void zoomToFit();
    void zoomTo100();

    int pageNumber() const { return pageNumber_; }
    bool isPageLoaded() const { return page_.has_value(); }
    const PagePicture* loadedPage() const { return page_ ? &*page_ : nullptr; }
    // Loads a page picture as page number; both scroll positions return to 0.
    void showPage(int number, const PagePicture& page);
    // Forgets the loaded page; nothing is drawn until the next one.
    void clearPage(int number = 1);

    // Size and top-left corner of the page picture in the view, at the current zoom.
    QSize pictureSize() const { return picture_; }
    QPoint picturePosition() const { return place_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void applyZoom(zoom::Mode mode, int proposed);
    void placePicture(bool scrollHome);

    double paperWidth_ = 2100;   // tenths
    double paperLength_ = 2970;  // tenths
    double S_ = 96;
    int zoom_ = 100;
    zoom::Mode mode_ = zoom::Mode::Fixed;
    int pageNumber_ = 1;
    std::optional<PagePicture> page_;
    QSize picture_;
    QPoint place_;
    QSize lastSize_;
};
