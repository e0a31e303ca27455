#pragma once

#include <QSize>
#include <memory>

#include "report/PageDrawing.h"

// One generated or loaded page: its drawing in device pixels at the resolution it was made at,
// and the page's size in those pixels (the output paper's size). Copies share the drawing,
// which never changes once made, so that any thread may read it.
struct PagePicture {
    std::shared_ptr<const pagedrawing::PageDrawing> drawing;
    QSize sizePx;
    double dpi = 96;
};
