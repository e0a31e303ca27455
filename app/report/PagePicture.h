#pragma once

#include <QPicture>
#include <QSize>

// One generated page: its drawing recorded in device pixels at the screen's resolution, and
// the page's size in those pixels (the output paper's size).
struct PagePicture {
    QPicture picture;
    QSize sizePx;
    double dpi = 96;
};
