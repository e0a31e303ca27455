#include "report/PicturePageDestination.h"

PicturePageDestination::PicturePageDestination(const OutputPaper& paper, double r)
    : mapping_(DeviceMapping::forPicture(r)),
      pageSizePx_(mapping_.width(paper.width()), mapping_.height(paper.length())) {}

bool PicturePageDestination::beginDocument(QString*) {
    pages_.clear();
    return true;
}

QPainter* PicturePageDestination::newPage(QString* error) {
    if (!finishPage(error)) return nullptr;
    pages_.push_back(PagePicture{QPicture(), pageSizePx_, mapping_.dpiY});
    QPicture& picture = pages_.back().picture;
    picture.setBoundingRect(QRect(QPoint(0, 0), pageSizePx_));
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&picture)) {
        painter_.reset();
        pages_.pop_back();
        if (error) *error = QStringLiteral("The page picture could not be started");
        return nullptr;
    }
    return painter_.get();
}

bool PicturePageDestination::finishPage(QString* error) {
    if (!painter_) return true;
    const bool ended = painter_->end();
    painter_.reset();
    if (!ended) {
        if (error) *error = QStringLiteral("The page picture could not be finished");
        return false;
    }
    if (onPageFinished) onPageFinished(static_cast<int>(pages_.size()));
    return true;
}

bool PicturePageDestination::endDocument(bool cancelled, QString* error) {
    const bool ok = finishPage(error);
    if (cancelled) pages_.clear();
    return ok;
}
