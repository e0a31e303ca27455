#pragma once

#include <QPushButton>

// A push button as the window's buttons act: Enter (without Shift or Ctrl) and Space press it;
// the arrow keys are left to its window, which moves the focus over all its children.
class TBitBtn : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
