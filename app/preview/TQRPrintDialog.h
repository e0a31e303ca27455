#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <memory>

class QPrintDialog;
class QPrinter;
class QWidget;

// The printer-setup dialog: the platform's print dialog on a given printer, made anew for every
// use (a dialog shown once does not take new options), with the page limits of the preview's
// pages. The printer is not owned; on OK it holds the choices made.
class TQRPrintDialog {
public:
    TQRPrintDialog(QPrinter& printer, int pageCount, QWidget* parent);
    ~TQRPrintDialog();
    TQRPrintDialog(const TQRPrintDialog&) = delete;
    TQRPrintDialog& operator=(const TQRPrintDialog&) = delete;

    // Modal over every window of the program; true when confirmed.
    bool exec();

    bool rangeChosen() const;
    int fromPage() const;
    int toPage() const;

    QPrintDialog* dialog() const { return dialog_.get(); }

    // Centred across the screen, its top edge at a third of the height the dialog leaves free.
    static QPoint placement(const QRect& screen, const QSize& frame);

private:
    std::unique_ptr<QPrintDialog> dialog_;
};
