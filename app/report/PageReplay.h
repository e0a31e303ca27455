#pragma once

#include "report/PageDrawing.h"

class QPainter;

namespace pagedrawing {

// Draws the drawing with the painter, its current transform taking the page's pixels onto the
// device. Only what may show within the painter's clip (or the device, without one) is drawn.
// The primitives are drawn as Qt replays a QPicture, which is what the preview has always
// shown: rectangles and ellipses as filled paths, lines as two-point polylines, and each text
// as one line laid out from its top, found from the baseline with the font's whole ascent.
// The painter's state is as it was afterwards.
void replay(QPainter& painter, const PageDrawing& drawing);

}  // namespace pagedrawing
