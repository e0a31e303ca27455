/*
 * Wraps the platform's print dialog for one use. The constructor prepares the printer, sets
 * options and page limits and installs a filter that places the window when it is shown; exec()
 * then runs it, and the range getters read the choices from the same dialog. The caller's printer
 * must outlive this object, because the dialog works on it directly.
 */
#include "preview/TQRPrintDialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <algorithm>

namespace {

// Places the dialog once it is shown, when its frame has its final size.
class PlaceOnShow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* widget = static_cast<QWidget*>(watched);
            const QScreen* screen =
                widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
            if (screen)
                widget->move(
                    TQRPrintDialog::placement(screen->geometry(), widget->frameGeometry().size()));
        }
        // The event goes on to the dialog, which still needs it to show itself.
        return false;
    }
};

// The dialog reads the printer's settings into its fields when it is made.
QPrinter* withCollateOff(QPrinter& printer) {
    printer.setCollateCopies(false);
    return &printer;
}

}  // namespace

TQRPrintDialog::TQRPrintDialog(QPrinter& printer, int pageCount, QWidget* parent)
    : dialog_(std::make_unique<QPrintDialog>(withCollateOff(printer), parent)) {
    // An empty set of pages still gives the valid range 1 to 1.
    const int last = std::max(1, pageCount);
    // Every option is set before the first exec(): the dialog does not take them afterwards.
    dialog_->setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog_->setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog_->setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog_->setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog_->setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog_->setOption(QAbstractPrintDialog::PrintShowPageSize, true);
    dialog_->setMinMax(1, last);
    dialog_->setFromTo(1, last);
    dialog_->setPrintRange(QAbstractPrintDialog::AllPages);
    dialog_->setWindowModality(Qt::ApplicationModal);
    // The dialog is the filter's parent and deletes it with itself.
    dialog_->installEventFilter(new PlaceOnShow(dialog_.get()));
}

TQRPrintDialog::~TQRPrintDialog() = default;

bool TQRPrintDialog::exec() { return dialog_->exec() == QDialog::Accepted; }

bool TQRPrintDialog::rangeChosen() const {
    return dialog_->printRange() == QAbstractPrintDialog::PageRange;
}

int TQRPrintDialog::fromPage() const { return dialog_->fromPage(); }

int TQRPrintDialog::toPage() const { return dialog_->toPage(); }

// A 600 by 480 frame on a 1920 by 1080 screen at the origin lands at (660, 200): half of the free
// 1320 across, a third of the free 600 down.
QPoint TQRPrintDialog::placement(const QRect& screen, const QSize& frame) {
    return {screen.left() + (screen.width() - frame.width()) / 2,
            screen.top() + (screen.height() - frame.height()) / 3};
}
