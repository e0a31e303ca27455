#pragma once

#include <QPaintDevice>
#include <QPainter>
#include <memory>

#include "report/DeviceMapping.h"
#include "report/PageDestination.h"

// Paints every page straight onto one device that the caller made and keeps: a raster, so that
// a benchmark times the drawing and not the allocation of a 140 MB image, or a picture.
class DevicePageDestination : public PageDestination {
public:
    DevicePageDestination(QPaintDevice& device, const DeviceMapping& mapping)
        : device_(device), mapping_(mapping) {}

    bool beginDocument(QString*) override { return true; }
    DeviceMapping mapping() const override { return mapping_; }
    QPainter* newPage(QString* error) override {
        finish();
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(&device_)) {
            painter_.reset();
            if (error) *error = QStringLiteral("The device could not be painted");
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

    QPaintDevice& device_;
    DeviceMapping mapping_;
    std::unique_ptr<QPainter> painter_;
    int pages_ = 0;
};
