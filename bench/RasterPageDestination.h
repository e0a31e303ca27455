#pragma once

#include <QImage>
#include <QPainter>
#include <memory>

#include "report/DeviceMapping.h"
#include "report/PageDestination.h"

// Paints every page straight onto one image that the caller made and keeps, so that a
// benchmark times the drawing and not the allocation of a 140 MB raster.
class RasterPageDestination : public PageDestination {
public:
    RasterPageDestination(QImage& image, const DeviceMapping& mapping)
        : image_(image), mapping_(mapping) {}

    bool beginDocument(QString*) override { return true; }
    DeviceMapping mapping() const override { return mapping_; }
    QPainter* newPage(QString* error) override {
        finish();
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(&image_)) {
            painter_.reset();
            if (error) *error = QStringLiteral("The raster could not be painted");
            return nullptr;
        }
        ++pages_;
        return painter_.get();
    }
    bool endDocument(bool, QString*) override {
        finish();
        return true;
    }
    int pages() const { return pages_; }

private:
    void finish() {
        if (painter_) painter_->end();
        painter_.reset();
    }

    QImage& image_;
    DeviceMapping mapping_;
    std::unique_ptr<QPainter> painter_;
    int pages_ = 0;
};
