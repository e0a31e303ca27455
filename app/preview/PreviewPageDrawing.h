#pragma once

#include <QSize>

class QPainter;
struct PagePicture;

// Draws one page of the preview with its top-left corner at the painter's origin: the paper
// white, the page picture stretched over the whole picture size, a black outline and a
// two-pixel shadow along the right and bottom edges. picture: the size at the current zoom,
// outline and shadow included. Only what falls within the painter's clip is drawn: clip it to
// the exposed area.
void drawPreviewPage(QPainter& painter, const PagePicture& page, QSize picture);
