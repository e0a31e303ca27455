#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

class QLabel;
class QProgressBar;
class QPushButton;

// The window shown while a report prints: a gauge, a line of text and a Cancel button.
// Progress is counted in data records; the forms have none, so the gauge stays at 0 and the
// text empty, and Cancel, read only between records, never stops one of their prints.
class TQRProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TQRProgressForm(QWidget* parent = nullptr);

    // Shows it without making it modal, centred on the screen and above the other windows.
    void showCentred();

    bool cancelRequested() const { return cancelRequested_; }

    QProgressBar* gauge() const { return gauge_; }
    QLabel* info() const { return info_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // Where a window of this frame size stands when centred on the screen.
    static QPoint centredPosition(const QRect& screen, const QSize& frame);

private:
    QProgressBar* gauge_;
    QLabel* info_;
    QPushButton* cancelButton_;
    bool cancelRequested_ = false;
};
