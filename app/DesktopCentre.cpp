/*
 * Centres a window's size on the box around all screens, counting from the primary screen's
 * corner.
 */
#include "DesktopCentre.h"

#include <algorithm>

namespace desktopcentre {

QPoint offset(QSize desktop, QSize outer) {
    // Integer division truncates towards zero, like div.
    const int x = (desktop.width() - outer.width()) / 2;
    const int y = (desktop.height() - outer.height()) / 2;
    // A 1000 wide window on an 800 wide desktop gives -100, which becomes 0.
    return {std::max(x, 0), std::max(y, 0)};
}

QSize desktopSize(const QList<QRect>& screens) {
    QRect all;
    for (const QRect& screen : screens) all = all.united(screen);
    return all.size();
}

QPoint position(const QList<QRect>& screens, const QRect& primary, QSize outer) {
    return primary.topLeft() + offset(desktopSize(screens), outer);
}

}  // namespace desktopcentre
