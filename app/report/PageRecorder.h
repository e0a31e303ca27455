#pragma once

#include <QPaintDevice>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "report/PagePicture.h"

class QPainter;

// A paint device that draws nothing and writes down, as the page's drawing, every rectangle,
// ellipse, line and text a painter draws on it, after the settings each is drawn with. What the
// drawing cannot express (a path, an image, a clip, a rotation, a setting beyond the limits of
// one value) is refused: the first such thing names the reason and nothing more is recorded.
// One painter at a time; usable on any thread.
class PageRecorder : public QPaintDevice {
public:
    PageRecorder(QSize sizePx, double dpi);
    ~PageRecorder() override;
    PageRecorder(const PageRecorder&) = delete;
    PageRecorder& operator=(const PageRecorder&) = delete;

    QPaintEngine* paintEngine() const override;

    // Once the painter has ended: the page, or nothing with the reason in error().
    std::optional<PagePicture> page() const;
    QString error() const;

    // Records what draw paints on a fresh recorder of this size.
    static std::optional<PagePicture> record(QSize sizePx, double dpi,
                                             const std::function<void(QPainter&)>& draw,
                                             QString* error = nullptr);

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    QSize sizePx_;
    double dpi_;
    std::unique_ptr<Engine> engine_;
};
