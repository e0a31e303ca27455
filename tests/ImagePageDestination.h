#pragma once

#include <QImage>
#include <QPainter>
#include <functional>
#include <memory>
#include <vector>

#include "report/DeviceMapping.h"
#include "report/OutputPaper.h"
#include "report/PageDestination.h"

// A destination that paints every page straight onto an image of the output paper's size in
// device pixels, at the mapping's resolution. It can be told to fail, and records how the run
// used it.
class ImagePageDestination : public PageDestination {
public:
    ImagePageDestination(const OutputPaper& paper, const DeviceMapping& mapping,
                         QColor paperColor = Qt::white)
        : mapping_(mapping),
          size_(mapping.width(paper.width()), mapping.height(paper.length())),
          paperColor_(paperColor) {}

    bool beginDocument(QString* error) override {
        ++beginCalls;
        if (failBegin) {
            if (error) *error = QStringLiteral("begin refused");
            return false;
        }
        pages.clear();
        return true;
    }

    DeviceMapping mapping() const override { return mapping_; }

    QPainter* newPage(QString* error) override {
        finishPage();
        if (failAtPage == static_cast<int>(pages.size()) + 1) {
            if (error) *error = QStringLiteral("out of paper");
            return nullptr;
        }
        QImage page(size_, QImage::Format_RGB32);
        page.fill(paperColor_);
        const int dotsPerMeter = qRound(mapping_.dpiX / 0.0254);
        page.setDotsPerMeterX(dotsPerMeter);
        page.setDotsPerMeterY(qRound(mapping_.dpiY / 0.0254));
        pages.push_back(std::move(page));
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(&pages.back())) {
            painter_.reset();
            if (error) *error = QStringLiteral("image painter refused");
            return nullptr;
        }
        if (endAtPage == static_cast<int>(pages.size())) painter_->end();  // a device giving up
        if (onNewPage) onNewPage(static_cast<int>(pages.size()));
        return painter_.get();
    }

    bool endDocument(bool cancelled, QString* error) override {
        finishPage();
        ++endCalls;
        endedCancelled = cancelled;
        if (failEnd) {
            if (error) *error = QStringLiteral("end refused");
            return false;
        }
        return true;
    }

    std::vector<QImage> pages;
    int beginCalls = 0;
    int endCalls = 0;
    bool endedCancelled = false;
    bool failBegin = false;
    bool failEnd = false;
    int failAtPage = 0;                  // 1-based page whose start fails; 0: none
    int endAtPage = 0;                   // 1-based page whose painter is handed out already ended
    std::function<void(int)> onNewPage;  // called with the page number once it is open

private:
    void finishPage() {
        if (painter_) painter_->end();
        painter_.reset();
    }

    DeviceMapping mapping_;
    QSize size_;
    QColor paperColor_;
    std::unique_ptr<QPainter> painter_;
};
