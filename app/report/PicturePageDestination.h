#pragma once

#include <QPainter>
#include <functional>
#include <memory>
#include <vector>

#include "report/OutputPaper.h"
#include "report/PageDestination.h"
#include "report/PagePicture.h"
#include "report/PageRecorder.h"

// Records each page into a page picture of the output paper's size at resolution r.
// Usable on any thread; the pictures are complete once endDocument() has returned.
class PicturePageDestination : public PageDestination {
public:
    PicturePageDestination(const OutputPaper& paper, double r);

    bool beginDocument(QString* error) override;
    DeviceMapping mapping() const override { return mapping_; }
    QPainter* newPage(QString* error) override;
    bool endDocument(bool cancelled, QString* error) override;

    // Called after each finished page with the number of pages now complete.
    std::function<void(int)> onPageFinished;

    std::vector<PagePicture>& pages() { return pages_; }

private:
    bool finishPage(QString* error);

    DeviceMapping mapping_;
    QSize pageSizePx_;
    std::vector<PagePicture> pages_;
    // The page in progress; the painter draws on the recorder, so it goes first.
    std::unique_ptr<PageRecorder> recorder_;
    std::unique_ptr<QPainter> painter_;
};
