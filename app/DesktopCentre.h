#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// The desktop-centre placement of a window, as plain arithmetic.
namespace desktopcentre {

// The top-left corner of a window of the given outer size (frame and caption bar included),
// counted from the primary screen's top-left corner: half of what the desktop leaves over in
// each direction, truncated; a negative result becomes 0.
QPoint offset(QSize desktop, QSize outer);

// The size of the whole desktop: the bounding box of every screen.
QSize desktopSize(const QList<QRect>& screens);

// Where the window's outer top-left corner goes, in the screens' own coordinates.
QPoint position(const QList<QRect>& screens, const QRect& primary, QSize outer);

}  // namespace desktopcentre
