#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <functional>

#include "BenchMark.h"

// Installed on the application: at the first paint event of the main window it marks
// "first-paint" and ends the message loop, which returns once the whole frame (the window and
// its children) is painted and flushed. exit(), not quit(): on Qt 6 quit() closes every window
// at once, inside this paint, and the frame would never reach the screen.
class FirstPaintQuit : public QObject {
public:
    explicit FirstPaintQuit(std::function<bool(const QObject*)> isMainWindow)
        : isMainWindow_(std::move(isMainWindow)) {}

    bool painted() const { return painted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted_ && event->type() == QEvent::Paint && isMainWindow_(watched)) {
            painted_ = true;
            reportMark("first-paint");
            // A paint outside the message loop (none is expected) would make exit() a no-op.
            if (QThread::currentThread()->loopLevel() > 0)
                QCoreApplication::exit(0);
            else
                QTimer::singleShot(0, QCoreApplication::instance(),
                                   [] { QCoreApplication::exit(0); });
        }
        return false;
    }

private:
    std::function<bool(const QObject*)> isMainWindow_;
    bool painted_ = false;
};
