#include "platform/ScreenCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
int current = crDefault;

Qt::CursorShape shapeOf(int cursor) {
    return cursor == crHourGlass ? Qt::WaitCursor : Qt::ArrowCursor;
}
}  // namespace

namespace ScreenCursor {

int cursor() { return current; }

void setCursor(int cursor) {
    if (cursor == current) return;
    // One override at most: the override stack is never pushed twice.
    if (current == crDefault)
        QGuiApplication::setOverrideCursor(QCursor(shapeOf(cursor)));
    else if (cursor == crDefault)
        QGuiApplication::restoreOverrideCursor();
    else
        QGuiApplication::changeOverrideCursor(QCursor(shapeOf(cursor)));
    current = cursor;
}

}  // namespace ScreenCursor
