/*
 * Turns a print run into a list of page pictures, with one recorder and painter alive at a time.
 * Starting a page first finishes the one before, and ending the document finishes the last. A
 * painter handed out is therefore gone after the next newPage or endDocument call.
 */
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
    recorder_ = std::make_unique<PageRecorder>(pageSizePx_, mapping_.dpiY);
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(recorder_.get())) {
        painter_.reset();
        recorder_.reset();
        if (error) *error = QStringLiteral("The page picture could not be started");
        return nullptr;
    }
    return painter_.get();
}

bool PicturePageDestination::finishPage(QString* error) {
    if (!painter_) return true;
    const bool ended = painter_->end();
    painter_.reset();
    // Taken out of the member so that no page is in progress on either return, while the recorder
    // lives on for its page and error text.
    const std::unique_ptr<PageRecorder> recorder = std::move(recorder_);
    auto page = ended ? recorder->page() : std::nullopt;
    if (!page) {
        if (error)
            *error = ended ? QStringLiteral("The page picture could not be finished: %1")
                                 .arg(recorder->error())
                           : QStringLiteral("The page picture could not be finished");
        return false;
    }
    pages_.push_back(std::move(*page));
    if (onPageFinished) onPageFinished(static_cast<int>(pages_.size()));
    return true;
}

bool PicturePageDestination::endDocument(bool cancelled, QString* error) {
    const bool ok = finishPage(error);
    // Cleared after finishing, so a cancelled run drops its last page too.
    if (cancelled) pages_.clear();
    return ok;
}
