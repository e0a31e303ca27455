/*
 * Decides which keys press the button and which are ignored, so that they travel on to the parent
 * widget.
 */
#include "TBitBtn.h"

#include <QKeyEvent>

void TBitBtn::keyPressEvent(QKeyEvent* event) {
    // Enter on the number pad carries KeypadModifier; masking it lets that key count as
    // unmodified.
    const auto held = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (held == Qt::NoModifier) {
                click();
                return;
            }
            event->ignore();
            return;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            event->ignore();
            return;
        default:
            QPushButton::keyPressEvent(event);
    }
}
