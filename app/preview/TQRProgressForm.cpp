/*
 * Shows a small progress window with a bar from 0 to 100 and a Cancel button. The constructor
 * builds the fixed layout, and showCentred() shows the window, then centres it on the primary
 * screen and raises it.
 */
#include "preview/TQRProgressForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

TQRProgressForm::TQRProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      gauge_(new QProgressBar(this)),
      info_(new QLabel(this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(QStringLiteral("Printing progress"));
    setModal(false);
    setFixedSize(149, 97);

    gauge_->setObjectName(QStringLiteral("Gauge"));
    gauge_->setRange(0, 100);
    gauge_->setValue(0);
    // The gauge is a bar alone; most styles would write its percentage on it.
    gauge_->setTextVisible(false);
    gauge_->setGeometry(16, 18, 114, 16);

    info_->setObjectName(QStringLiteral("Info"));
    info_->setAlignment(Qt::AlignCenter);
    info_->setGeometry(0, 44, 145, 13);

    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    cancelButton_->setGeometry(36, 60, 75, 25);
    // Without this, pressing Enter in the dialog could trigger Cancel.
    cancelButton_->setAutoDefault(false);
    // A click only sets the flag; the window stays open, and whoever runs the job has to read it.
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelRequested_ = true; });
}

void TQRProgressForm::showCentred() {
    show();
    // The frame's size is known once the window is shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(centredPosition(screen->geometry(), frameGeometry().size()));
    raise();
}

// A 160 by 130 frame on a 1920 by 1080 screen at the origin goes to (880, 475).
QPoint TQRProgressForm::centredPosition(const QRect& screen, const QSize& frame) {
    return {screen.left() + (screen.width() - frame.width()) / 2,
            screen.top() + (screen.height() - frame.height()) / 2};
}
