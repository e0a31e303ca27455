// Printing: a form laid out again straight onto a printer, handed to CUPS, read back from
// the queue; loaded pages printed as they are; the progress window.

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include "LayoutFixtures.h"
#include "PinnedFonts.h"
#include "PrintingFixtures.h"
#include "preview/CupsPrintJob.h"
#include "preview/PrinterPageDestination.h"
#include "preview/ReportPrinting.h"
#include "preview/TQRPrinter.h"
#include "preview/TQRProgressForm.h"
#include "report/Measures.h"
#include "report/PageRecorder.h"
#include "report/PicturePageDestination.h"

using namespace printing_fixtures;
using Outcome = ReportPrinting::Outcome;

namespace {

// Where a page position lands on the paper as the printer draws it: the device mapping from
// the printable corner, plus that corner's own distance from the paper's corner.
struct PaperMapping {
    double dpi = 0;
    QPoint cornerPx;  // printable corner on the paper, in device pixels
    double offsetXTenths = 0;
    double offsetYTenths = 0;

    int x(double p) const {
        return measures::nearest((p - offsetXTenths) * dpi / 254.0) + cornerPx.x();
    }
    int y(double p) const {
        return measures::nearest((p - offsetYTenths) * dpi / 254.0) + cornerPx.y();
    }
};

// The printer a print of this report uses, asked independently of the print itself.
PaperMapping paperMappingFor(const TQuickRep& report) {
    TQRPrinter object(TQRPrinterDestination::Printer);
    object.applyPrinterValues(report);
    const QPrinter& printer = *object.printer();
    PaperMapping mapping;
    mapping.dpi = printer.resolution();
    const QRect paint = printer.pageLayout().paintRectPixels(printer.resolution());
    mapping.cornerPx = paint.topLeft();
    mapping.offsetXTenths = measures::nearest(paint.left() * 254.0 / mapping.dpi);
    mapping.offsetYTenths = measures::nearest(paint.top() * 254.0 / mapping.dpi);
    return mapping;
}

const TQRShape* findShape(const TQuickRep& report, const QString& name) {
    for (const auto& band : report.Bands)
        for (const auto& item : band.Items)
            if (const auto* shape = std::get_if<TQRShape>(&item); shape && shape->Name == name)
                return shape;
    for (const auto& item : report.Items)
        if (const auto* shape = std::get_if<TQRShape>(&item); shape && shape->Name == name)
            return shape;
    return nullptr;
}

QString uniqueTitle(const char* what) {
    return QStringLiteral("tst_printing %1 %2")
        .arg(QLatin1String(what))
        .arg(QCoreApplication::applicationPid());
}

TQRProgressForm* progressForm() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TQRProgressForm*>(widget)) return form;
    return nullptr;
}

// Page pictures as the preview records them: a one-pixel frame along the page's edges and
// `marks` small squares in a row near the top left, to tell the pages apart.
PagePicture framedPage(QSize sizePx, int marks) {
    return *PageRecorder::record(sizePx, 96, [&](QPainter& painter) {
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(0, 0, sizePx.width() - 1, sizePx.height() - 1));
        for (int i = 0; i < marks; ++i) painter.fillRect(QRect(40 + i * 30, 40, 20, 20), Qt::black);
    });
}

// The ink of one raster row between two columns (inclusive).
struct RowInk {
    double share = 0;    // of the columns inked
    int runs = 0;        // stretches of ink
    int longestRun = 0;  // columns
};

RowInk rowInk(const QImage& image, int y, int from, int to) {
    RowInk found;
    int inked = 0, run = 0;
    for (int x = from; x <= to; ++x) {
        if (ink(image, x, y)) {
            ++inked;
            if (run++ == 0) ++found.runs;
            found.longestRun = std::max(found.longestRun, run);
        } else {
            run = 0;
        }
    }
    found.share = to >= from ? double(inked) / (to - from + 1) : 0;
    return found;
}

// Squares of the framedPage marks found on a raster in the area given.
int countMarks(const QImage& image, const QRect& area) {
    int marks = 0;
    bool inside = false;
    const int y = area.center().y();
    for (int x = area.left(); x <= area.right(); ++x) {
        const bool now = ink(image, x, y);
        if (now && !inside) ++marks;
        inside = now;
    }
    return marks;
}

}  // namespace

class tst_printing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { REQUIRE_PINNED_FONTS(); }
    void init();

    // No scheduler needed: the destination on a PDF printer.
    void destinationMapsFromThePrintableCorner();
    void destinationSendsOnlyTheRange_data();
    void destinationSendsOnlyTheRange();
    void progressFormLayout();
    void progressFormWritesNothing_data();
    void progressFormWritesNothing();

    void printerObjectIsOnTheChosenPrinter_data();
    void printerObjectIsOnTheChosenPrinter();
    void eachFormPrintsOnePage_data();
    void eachFormPrintsOnePage();
    void printedLinesLieWhereTheMappingPutsThem_data();
    void printedLinesLieWhereTheMappingPutsThem();
    void jobCarriesTheReportTitle();
    void progressWindowShowsAndCancelDoesNotStop();
    void busyReportPrintsNothing();
    void rangeWithoutThePageSendsNothing();
    void refusedJobIsAFailure();
    void deadSchedulerIsAFailure();
    void loadedPagesStretchOverThePrintableArea_data();
    void loadedPagesStretchOverThePrintableArea();
};

void tst_printing::init() { QVERIFY(!progressForm()); }

void tst_printing::destinationMapsFromThePrintableCorner() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("mapping.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    QVERIFY(printer.setPageMargins(QMarginsF(36, 72, 18, 18), QPageLayout::Point));

    PrinterPageDestination destination(printer, 0, 0);
    QString error;
    QVERIFY(destination.beginDocument(&error));
    const DeviceMapping mapping = destination.mapping();
    QCOMPARE(mapping.dpiX, 600.0);
    QCOMPARE(mapping.dpiY, 600.0);
    // Half an inch and an inch: 300 and 600 dots, 127 and 254 tenths.
    const QRect paint = printer.pageLayout().paintRectPixels(600);
    QCOMPARE(mapping.offsetX, double(measures::nearest(paint.left() * 254.0 / 600)));
    QCOMPARE(mapping.offsetY, double(measures::nearest(paint.top() * 254.0 / 600)));
    QCOMPARE(mapping.offsetX, 127.0);
    QCOMPARE(mapping.offsetY, 254.0);

    // A rectangle at (1000, 500) tenths from the paper's corner lands there on the paper.
    QPainter* painter = destination.newPage(&error);
    QVERIFY(painter);
    painter->fillRect(QRect(QPoint(mapping.x(1000), mapping.y(500)),
                            QPoint(mapping.x(1500) - 1, mapping.y(800) - 1)),
                      Qt::black);
    QVERIFY(destination.endDocument(false, &error));
    QCOMPARE(destination.pagesSent(), 1);

    const QImage raster = rasterisePage(file, 600);
    QVERIFY(!raster.isNull());
    const QRect bounds = inkBounds(raster, raster.rect());
    const auto dots = [](double tenths) { return tenths * 600 / 254.0; };
    // Within a dot and a half: the offsets were taken in whole tenths (0.5 tenth ~ 1.2 dots).
    QVERIFY2(qAbs(bounds.left() - dots(1000)) <= 1.5, qPrintable(QString::number(bounds.left())));
    QVERIFY2(qAbs(bounds.top() - dots(500)) <= 1.5, qPrintable(QString::number(bounds.top())));
    QVERIFY(qAbs(bounds.right() + 1 - dots(1500)) <= 1.5);
    QVERIFY(qAbs(bounds.bottom() + 1 - dots(800)) <= 1.5);
}

void tst_printing::destinationSendsOnlyTheRange_data() {
    QTest::addColumn<int>("firstPage");
    QTest::addColumn<int>("lastPage");
    QTest::addColumn<QList<int>>("sent");  // the marks of the pages that reach the printer
    QTest::newRow("every page") << 0 << 0 << QList<int>{1, 2, 3};
    QTest::newRow("pages 2 to 3") << 2 << 3 << QList<int>{2, 3};
    QTest::newRow("page 3 alone") << 3 << 3 << QList<int>{3};
    QTest::newRow("beyond the last page") << 4 << 5 << QList<int>{};
}

void tst_printing::destinationSendsOnlyTheRange() {
    QFETCH(int, firstPage);
    QFETCH(int, lastPage);
    QFETCH(QList<int>, sent);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("range.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setResolution(150);

    PrinterPageDestination destination(printer, firstPage, lastPage);
    QString error;
    QVERIFY(destination.beginDocument(&error));
    for (int page = 1; page <= 3; ++page) {
        QPainter* painter = destination.newPage(&error);
        QVERIFY2(painter, qPrintable(error));
        // Every page is laid out, whether or not it is sent.
        for (int i = 0; i < page; ++i)
            painter->fillRect(QRect(100 + i * 60, 100, 40, 40), Qt::black);
        // A transform left by one page does not carry over to the next.
        painter->translate(500, 500);
    }
    QVERIFY(destination.endDocument(false, &error));
    QCOMPARE(destination.pagesLaidOut(), 3);
    QCOMPARE(destination.pagesSent(), int(sent.size()));

    if (sent.isEmpty()) {
        QVERIFY(!QFileInfo::exists(file) || QFileInfo(file).size() == 0);
        return;
    }
    const auto info = pdfInfo(file);
    QVERIFY(info);
    QCOMPARE(info->pages, int(sent.size()));
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const QImage raster = rasterisePage(file, 150, int(i) + 1);
        const QRect paint = printer.pageLayout().paintRectPixels(150);
        QCOMPARE(countMarks(raster, QRect(paint.left() + 90, paint.top() + 120, 400, 1)), sent[i]);
    }
}

void tst_printing::progressFormLayout() {
    TQRProgressForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Printing progress"));
    QCOMPARE(form.size(), QSize(149, 97));
    QCOMPARE(form.minimumSize(), QSize(149, 97));
    QCOMPARE(form.maximumSize(), QSize(149, 97));
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!form.isModal());

    auto* gauge = form.findChild<QProgressBar*>(QStringLiteral("Gauge"));
    QVERIFY(gauge);
    QCOMPARE(gauge->geometry(), QRect(16, 18, 114, 16));
    QCOMPARE(gauge->minimum(), 0);
    QCOMPARE(gauge->maximum(), 100);
    QCOMPARE(gauge->value(), 0);
    auto* info = form.findChild<QLabel*>(QStringLiteral("Info"));
    QVERIFY(info);
    QCOMPARE(info->geometry(), QRect(0, 44, 145, 13));
    QVERIFY(info->text().isEmpty());
    QVERIFY(info->alignment() & Qt::AlignHCenter);
    auto* cancel = form.findChild<QPushButton*>(QStringLiteral("CancelButton"));
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(cancel->geometry(), QRect(36, 60, 75, 25));

    QCOMPARE(TQRProgressForm::centredPosition(QRect(0, 0, 1024, 768), QSize(155, 125)),
             QPoint(434, 321));
    QCOMPARE(TQRProgressForm::centredPosition(QRect(1024, 0, 800, 600), QSize(155, 125)),
             QPoint(1024 + 322, 237));
}

void tst_printing::progressFormWritesNothing_data() {
    QTest::addColumn<QString>("style");
    // Both draw a progress bar's own percentage inside the bar when it is left on.
    for (const QString& style : {QStringLiteral("Fusion"), QStringLiteral("Windows")})
        if (QStyleFactory::keys().contains(style, Qt::CaseInsensitive))
            QTest::newRow(qPrintable(style)) << style;
}

// The gauge at 0 and the empty Info line, as drawn: across each, every pixel column is the same
// as the first (a fill may shade from top to bottom), so no text stands on them.
void tst_printing::progressFormWritesNothing() {
    QFETCH(QString, style);
    const std::unique_ptr<QStyle> look(QStyleFactory::create(style));
    QVERIFY(look);
    TQRProgressForm form;
    form.setStyle(look.get());
    for (QWidget* child : form.findChildren<QWidget*>()) child->setStyle(look.get());
    const QImage drawn = form.grab().toImage();
    QCOMPARE(drawn.size(), QSize(149, 97));

    const auto columnsAlike = [&](const QRect& area) {
        for (int x = area.left() + 1; x <= area.right(); ++x)
            for (int y = area.top(); y <= area.bottom(); ++y)
                if (drawn.pixel(x, y) != drawn.pixel(area.left(), y)) return false;
        return true;
    };
    // Inside the gauge's frame and rounded corners.
    const QRect gauge = form.gauge()->geometry();
    const QRect gaugeInside = gauge.adjusted(3, 3, -3, -3);
    const int middle = gauge.center().y();
    QVERIFY2(drawn.pixel(gauge.left(), middle) != drawn.pixel(gaugeInside.left(), middle),
             "the gauge's frame is not drawn");
    QVERIFY2(columnsAlike(gaugeInside), "something is written on the gauge");
    QVERIFY2(columnsAlike(form.info()->geometry()), "something is written on the Info line");
}

void tst_printing::eachFormPrintsOnePage_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QSizeF>("paperPt");  // as the page lies
    // The raw queue keeps Qt's own PDF: its page lies as the form does.
    QTest::newRow("prescription, raw queue")
        << "qPrescricaoMedica.xml" << kRawQueue << QSizeF(842, 595);
    // cups-pdf writes every page upright, landscape content turned.
    QTest::newRow("prescription, PDF queue")
        << "qPrescricaoMedica.xml" << kPdfQueue << QSizeF(595, 842);
    QTest::newRow("nursing notes, raw queue") << "QuickRep6.xml" << kRawQueue << QSizeF(612, 792);
    QTest::newRow("nursing notes, PDF queue") << "QuickRep6.xml" << kPdfQueue << QSizeF(612, 792);
    QTest::newRow("medical notes, raw queue") << "QuickRep1.xml" << kRawQueue << QSizeF(612, 792);
    QTest::newRow("medical notes, PDF queue") << "QuickRep1.xml" << kPdfQueue << QSizeF(612, 792);
}

void tst_printing::printerObjectIsOnTheChosenPrinter_data() {
    QTest::addColumn<QString>("queue");        // empty: an index naming no queue
    QTest::addColumn<int>("index");            // used when no queue is named
    QTest::addColumn<QString>("userDefault");  // LPDEST, the user's own default queue
    QTest::newRow("PDF queue") << kPdfQueue << 0 << QString();
    QTest::newRow("raw queue") << kRawQueue << 0 << QString();
    QTest::newRow("no choice") << QString() << -1 << QString();
    QTest::newRow("past the list") << QString() << 2 << QString();
    QTest::newRow("no choice, the user's default the raw queue") << QString() << -1 << kRawQueue;
    QTest::newRow("no choice, the user's default the PDF queue") << QString() << -1 << kPdfQueue;
    QTest::newRow("no choice, the user's default no queue") << QString() << -1 << "Gone";
}

// The names the object chooses from must be in the order that a printer index counts in, and
// the printer it ends on the chosen one, whether it was made there or moved there. With no
// choice that is the printing system's default as Qt names it, the user's own included.
void tst_printing::printerObjectIsOnTheChosenPrinter() {
    REQUIRE_CUPS_SCHEDULER();
    QFETCH(QString, queue);
    QFETCH(int, index);
    QFETCH(QString, userDefault);
    struct UserDefault {
        explicit UserDefault(const QString& queue) {
            if (!queue.isEmpty()) qputenv("LPDEST", queue.toLocal8Bit());
        }
        ~UserDefault() { qunsetenv("LPDEST"); }
    } lpdest(userDefault);
    QStringList listed;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) listed << info.printerName();
    QCOMPARE(listed.size(), 2);
    if (!queue.isEmpty()) index = printerIndex(queue);
    QVERIFY(index != -1 || queue.isEmpty());
    QString expected = queue.isEmpty() ? QPrinterInfo::defaultPrinterName() : queue;
    if (!listed.contains(expected)) expected = listed.first();  // a default naming no queue
    if (listed.contains(userDefault)) QCOMPARE(expected, userDefault);

    auto report = loadStoredReport(QStringLiteral("qPrescricaoMedica.xml"));
    report->PrinterSettings.PrinterIndex = index;
    for (const int madeOn : {-1, index}) {
        TQRPrinter object(TQRPrinterDestination::Printer, madeOn);
        QCOMPARE(object.printerNames(), listed);
        QVERIFY(object.printerInstalled());
        object.applyPrinterValues(*report);
        QVERIFY(object.printer());
        QCOMPARE(object.printer()->printerName(), expected);
    }
}

void tst_printing::eachFormPrintsOnePage() {
    REQUIRE_CUPS_SCHEDULER();
    QFETCH(QString, form);
    QFETCH(QString, queue);
    QFETCH(QSizeF, paperPt);
    auto report = loadStoredReport(form);
    report->PrinterSettings.PrinterIndex = printerIndex(queue);
    QVERIFY(report->PrinterSettings.PrinterIndex >= 0);

    const auto result = ReportPrinting::printReport(*report);
    QCOMPARE(result.outcome, Outcome::Printed);
    QCOMPARE(result.pagesLaidOut, 1);
    QCOMPARE(result.pagesSent, 1);
    QVERIFY(!report->isBusy());
    QVERIFY(!progressForm());

    const QString output =
        queue == kRawQueue ? spooledDocument(result.jobId) : pdfQueueOutput(result.jobId);
    QVERIFY2(!output.isEmpty() && QFileInfo::exists(output), qPrintable(output));
    const auto info = pdfInfo(output);
    QVERIFY(info);
    QCOMPARE(info->pages, 1);
    QVERIFY2(
        qAbs(info->widthPt - paperPt.width()) <= 1 && qAbs(info->heightPt - paperPt.height()) <= 1,
        qPrintable(QStringLiteral("%1 x %2").arg(info->widthPt).arg(info->heightPt)));

    if (queue == kPdfQueue && report->Page.orientation() == TPrinterOrientation::poLandscape) {
        // The turned page holds the same drawing: its ink spans the page's height the way the
        // form's spans the width.
        const QImage raster = rasterisePage(output, 72);
        const QRect bounds = inkBounds(raster, raster.rect());
        QVERIFY(!bounds.isNull());
        QVERIFY2(
            bounds.height() > bounds.width(),
            qPrintable(QStringLiteral("ink %1 x %2").arg(bounds.width()).arg(bounds.height())));
    }
}

void tst_printing::printedLinesLieWhereTheMappingPutsThem_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("reportLines");  // the report-level lines, every one
    QTest::addColumn<QString>("dottedLine");       // one of the grid's dotted lines
    QTest::newRow("prescription") << "qPrescricaoMedica.xml" << QStringList() << QString();
    QTest::newRow("nursing notes")
        << "QuickRep6.xml" << QStringList{"QRShape122", "QRShape120"} << "QRShape86";
    QTest::newRow("medical notes")
        << "QuickRep1.xml" << QStringList{"QRShape42", "QRShape41"} << "QRShape8";
}

void tst_printing::printedLinesLieWhereTheMappingPutsThem() {
    REQUIRE_CUPS_SCHEDULER();
    QFETCH(QString, form);
    QFETCH(QStringList, reportLines);
    QFETCH(QString, dottedLine);
    auto report = loadStoredReport(form);
    report->PrinterSettings.PrinterIndex = printerIndex(kRawQueue);
    const PaperMapping at = paperMappingFor(*report);
    QVERIFY(at.dpi >= 300);

    const auto result = ReportPrinting::printReport(*report);
    QCOMPARE(result.outcome, Outcome::Printed);
    const QImage paper = rasterisePage(spooledDocument(result.jobId), int(at.dpi));
    QVERIFY(!paper.isNull());

    // Nothing above the top margin; the title band's ink starts inside the band.
    const int bandTop = at.y(100);
    QVERIFY(inkBounds(paper, QRect(0, 0, paper.width(), bandTop)).isNull());
    const TQRBand* title = report->titleBand();
    QVERIFY(title);
    const int titleBottom = at.y(100 + title->Size.Height);
    const QRect titleInk = inkBounds(
        paper, QRect(0, 0, paper.width(), at.y(100 + measures::nearest(title->Size.Height))));
    QVERIFY(!titleInk.isNull());
    QVERIFY(titleInk.top() >= bandTop);

    if (form == QLatin1String("qPrescricaoMedica.xml")) {
        // The centred title lies in the title band's rows, about the band's middle.
        QVERIFY2(titleInk.bottom() < titleBottom, qPrintable(QString::number(titleInk.bottom())));
        const int middle = at.x(100 + title->Size.Width / 2);
        QVERIFY2(qAbs(titleInk.center().x() - middle) <= at.dpi / 25.4 * 1.5,
                 qPrintable(QStringLiteral("%1 vs %2").arg(titleInk.center().x()).arg(middle)));

        // The grid's 23 row lines: a rectangle's top edge on its first row, its lower edge on
        // the last row inside its box. The detail band starts 164 tenths down.
        const QList<std::pair<const char*, bool>> lines = {
            {"QRShape143", true},  {"QRShape145", true},  {"QRShape145", false},
            {"QRShape146", true},  {"QRShape147", true},  {"QRShape148", true},
            {"QRShape149", true},  {"QRShape150", true},  {"QRShape151", true},
            {"QRShape153", true},  {"QRShape153", false}, {"QRShape154", true},
            {"QRShape155", true},  {"QRShape156", true},  {"QRShape157", true},
            {"QRShape161", true},  {"QRShape161", false}, {"QRShape160", false},
            {"QRShape159", false}, {"QRShape162", true},  {"QRShape162", false},
            {"QRShape171", false}, {"QRShape172", false}};
        QCOMPARE(lines.size(), 23);
        QList<int> expected;
        for (const auto& [name, top] : lines) {
            const TQRShape* shape = findShape(*report, QLatin1String(name));
            QVERIFY2(shape, name);
            const double y = 164 + shape->Size.Top;
            expected.append(top ? at.y(y) : at.y(y + shape->Size.Height) - 1);
        }
        // Down the middle of the "Prescrição Médica" column, clear of every column line.
        const int column = at.x(100 + 300 * 254.0 / 96);
        QList<int> found;
        for (int y = expected.first() - 20; y <= expected.last() + 20; ++y)
            if (ink(paper, column, y)) found.append(y);
        QCOMPARE(found, expected);
    } else {
        // Every report-level line, measured from the paper's corner: each lies 2 design pixels
        // below its box's top and ends before its box's right edge.
        QCOMPARE(qsizetype(report->Items.size()), reportLines.size());
        for (const QString& name : reportLines) {
            const TQRShape* shape = findShape(*report, name);
            QVERIFY2(shape, qPrintable(name));
            const int y = at.y(shape->Size.Top + 2 * 254.0 / 96);
            const int left = at.x(shape->Size.Left);
            const int right = at.x(shape->Size.Left + shape->Size.Width) - 1;
            QVERIFY2(inkShareOfRow(paper, y, left, right) > 0.97, qPrintable(name));
            QVERIFY2(inkShareOfRow(paper, y - 1, left, right) < 0.5, qPrintable(name));
            QVERIFY2(inkShareOfRow(paper, y + 1, left, right) < 0.5, qPrintable(name));
            QVERIFY2(!ink(paper, right + 2, y) && !ink(paper, left - 2, y), qPrintable(name));
        }

        // A dotted line of the grid stays dotted at printer resolution: along its row, dots
        // shorter than half a millimetre with gaps between them, at least one a millimetre.
        const TQRShape* dotted = findShape(*report, dottedLine);
        QVERIFY2(dotted, qPrintable(dottedLine));
        QVERIFY(dotted->Pen.Style == TPenStyle::psDot);
        const double bandTop = 100 + measures::nearest(title->Size.Height);
        const int y = at.y(bandTop + dotted->Size.Top + dotted->Size.Height / 2);
        const int left = at.x(100 + dotted->Size.Left);
        const int right = at.x(100 + dotted->Size.Left + dotted->Size.Width) - 1;
        RowInk line;
        int row = y;
        for (const int candidate : {y - 1, y, y + 1}) {
            const RowInk found = rowInk(paper, candidate, left, right);
            if (found.share <= line.share) continue;
            line = found;
            row = candidate;
        }
        const QString seen = QStringLiteral(
                                 "%1 on row %2 (expected %3): %4 of columns inked, "
                                 "%5 dots, the longest %6 columns")
                                 .arg(dottedLine)
                                 .arg(row)
                                 .arg(y)
                                 .arg(line.share, 0, 'f', 2)
                                 .arg(line.runs)
                                 .arg(line.longestRun);
        QVERIFY2(line.share > 0.2 && line.share < 0.8, qPrintable(seen));
        QVERIFY2(line.runs > (right - left) / (at.dpi / 25.4), qPrintable(seen));
        QVERIFY2(line.longestRun < at.dpi / 50, qPrintable(seen));
    }
}

void tst_printing::jobCarriesTheReportTitle() {
    REQUIRE_CUPS_SCHEDULER();
    auto report = loadStoredReport("QuickRep1.xml");
    report->PrinterSettings.PrinterIndex = printerIndex(kRawQueue);
    report->ReportTitle = uniqueTitle("title");
    const auto result = ReportPrinting::printReport(*report);
    QCOMPARE(result.outcome, Outcome::Printed);
    QCOMPARE(JobAttributes(result.jobId).text("job-name"), report->ReportTitle);
    const auto info = pdfInfo(spooledDocument(result.jobId));
    QVERIFY(info);
    QCOMPARE(info->title, report->ReportTitle);
}

void tst_printing::progressWindowShowsAndCancelDoesNotStop() {
    REQUIRE_CUPS_SCHEDULER();
    auto report = loadStoredReport("QuickRep6.xml");
    report->PrinterSettings.PrinterIndex = printerIndex(kRawQueue);

    bool seen = false;
    QTimer::singleShot(0, qApp, [&] {
        TQRProgressForm* form = progressForm();
        QVERIFY(form);
        seen = true;
        QVERIFY(form->isVisible());
        QVERIFY(!form->isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(form->size(), QSize(149, 97));
        const QRect screen = form->screen()->geometry();
        QCOMPARE(form->frameGeometry().topLeft(),
                 TQRProgressForm::centredPosition(screen, form->frameGeometry().size()));
        QCOMPARE(form->gauge()->value(), 0);
        QVERIFY(form->info()->text().isEmpty());
        form->cancelButton()->click();
        QVERIFY(form->cancelRequested());
    });
    const auto result = ReportPrinting::printReport(*report);
    QVERIFY(seen);
    QCOMPARE(result.outcome, Outcome::Printed);
    QCOMPARE(result.pagesSent, 1);
    QVERIFY(JobAttributes(result.jobId).known());
    QVERIFY(!progressForm());
}

void tst_printing::busyReportPrintsNothing() {
    REQUIRE_CUPS_SCHEDULER();
    auto report = loadStoredReport("qPrescricaoMedica.xml");
    report->PrinterSettings.PrinterIndex = printerIndex(kRawQueue);
    report->ReportTitle = uniqueTitle("busy");
    QVERIFY(report->tryMarkBusy());
    bool formShown = false;
    QTimer::singleShot(0, qApp, [&] { formShown = progressForm() != nullptr; });
    const auto result = ReportPrinting::printReport(*report);
    QCoreApplication::processEvents();
    QCOMPARE(result.outcome, Outcome::Refused);
    QVERIFY(report->isBusy());  // still the other generation's
    report->markFree();
    QVERIFY(!formShown);
    QVERIFY(!jobNamed(report->ReportTitle));
}

void tst_printing::rangeWithoutThePageSendsNothing() {
    REQUIRE_CUPS_SCHEDULER();
    auto report = loadStoredReport("QuickRep6.xml");
    report->PrinterSettings.PrinterIndex = printerIndex(kRawQueue);
    report->PrinterSettings.FirstPage = 2;
    report->PrinterSettings.LastPage = 2;
    report->ReportTitle = uniqueTitle("range");
    const auto result = ReportPrinting::printReport(*report);
    QCOMPARE(result.outcome, Outcome::NothingSent);
    QCOMPARE(result.pagesLaidOut, 1);
    QCOMPARE(result.pagesSent, 0);
    QVERIFY(!jobNamed(report->ReportTitle));
    QVERIFY(!report->isBusy());

    report->PrinterSettings.FirstPage = 1;
    report->PrinterSettings.LastPage = 1;
    QCOMPARE(ReportPrinting::printReport(*report).outcome, Outcome::Printed);
    QVERIFY(jobNamed(report->ReportTitle));
}

void tst_printing::refusedJobIsAFailure() {
    REQUIRE_CUPS_SCHEDULER();
    // A queue of this test's own, sorted after the shared ones so that their positions stay.
    const QString queue =
        QStringLiteral("PrelarioZRefusing%1").arg(QCoreApplication::applicationPid());
    const auto lpadmin = [](const QString& program, const QStringList& args) {
        QProcess process;
        process.start(program, args);
        return process.waitForFinished(30000) && process.exitCode() == 0;
    };
    QVERIFY(lpadmin(QStringLiteral("lpadmin"),
                    {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                     QStringLiteral("file:///dev/null")}));
    const auto removeQueue = qScopeGuard([&] {
        lpadmin(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue});
    });
    QVERIFY(lpadmin(QStringLiteral("cupsreject"), {queue}));

    auto report = loadStoredReport("QuickRep1.xml");
    report->PrinterSettings.PrinterIndex = printerIndex(queue);
    QVERIFY(report->PrinterSettings.PrinterIndex >= 0);
    report->ReportTitle = uniqueTitle("refused");
    const auto result = ReportPrinting::printReport(*report);
    QCOMPARE(result.outcome, Outcome::Failed);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(result.jobId, 0);
    QVERIFY(!jobNamed(report->ReportTitle));
    // Closed also on failure; the report is free for the next print.
    QVERIFY(!progressForm());
    QVERIFY(!report->isBusy());
}

void tst_printing::deadSchedulerIsAFailure() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("doc.pdf"));
    QPdfWriter writer(file);
    QPainter(&writer).drawText(100, 100, QStringLiteral("x"));
    // The scheduler is gone between the print and the hand-over.
    cupsSetServer("127.0.0.1:1");
    const auto job = CupsPrintJob::submit(kRawQueue, file, QString(), {});
    cupsSetServer(nullptr);
    QVERIFY(!job.ok());
    QVERIFY(!job.error.isEmpty());
}

void tst_printing::loadedPagesStretchOverThePrintableArea_data() {
    QTest::addColumn<int>("firstPage");
    QTest::addColumn<int>("lastPage");
    QTest::addColumn<QList<int>>("printed");  // marks of the pages printed, in order
    QTest::newRow("every page") << 0 << 0 << QList<int>{1, 2};
    QTest::newRow("page 2 alone") << 2 << 2 << QList<int>{2};
}

void tst_printing::loadedPagesStretchOverThePrintableArea() {
    REQUIRE_CUPS_SCHEDULER();
    QFETCH(int, firstPage);
    QFETCH(int, lastPage);
    QFETCH(QList<int>, printed);

    auto report = loadStoredReport("QuickRep6.xml");
    report->PrinterSettings.PrinterIndex = printerIndex(kRawQueue);
    report->PrinterSettings.FirstPage = firstPage;
    report->PrinterSettings.LastPage = lastPage;
    // Two A4 landscape pages at 96 per inch, as a saved prescription preview holds them.
    const std::vector<PagePicture> pages = {framedPage(QSize(1123, 794), 1),
                                            framedPage(QSize(1123, 794), 2)};
    const auto result = ReportPrinting::printLoadedPages(
        pages, *report, PaperMatch{TQRPaperSize::A4, TPrinterOrientation::poLandscape});
    QCOMPARE(result.outcome, Outcome::Printed);
    QVERIFY(!progressForm());

    const QString document = spooledDocument(result.jobId);
    const auto info = pdfInfo(document);
    QVERIFY(info);
    QCOMPARE(info->pages, int(printed.size()));
    QVERIFY(qAbs(info->widthPt - 842) <= 1 && qAbs(info->heightPt - 595) <= 1);

    TQRPrinter object(TQRPrinterDestination::Printer);
    object.applyPrinterValues(*report);
    QPrinter& printer = *object.printer();
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    const int dpi = printer.resolution();
    const QRect printable = printer.pageLayout().paintRectPixels(dpi);

    for (qsizetype i = 0; i < printed.size(); ++i) {
        const QImage raster = rasterisePage(document, dpi, int(i) + 1);
        QVERIFY(!raster.isNull());
        // The page's frame runs along the printable area's edges: its last pixel column and
        // row start one stretched pixel inside the area's far edges.
        const double scale = double(printable.width()) / 1123;
        const double scaleY = double(printable.height()) / 794;
        const QRect frame = inkBounds(raster, raster.rect());
        QVERIFY2(
            qAbs(frame.left() - printable.left()) <= 2 && qAbs(frame.top() - printable.top()) <= 2,
            qPrintable(QStringLiteral("frame at %1, %2").arg(frame.left()).arg(frame.top())));
        QVERIFY2(
            qAbs(frame.right() - (printable.left() + 1122 * scale)) <= 2 &&
                qAbs(frame.bottom() - (printable.top() + 793 * scaleY)) <= 2,
            qPrintable(QStringLiteral("frame to %1, %2").arg(frame.right()).arg(frame.bottom())));
        // Its marks, stretched by the same scale: 40 page pixels in, 20 wide.
        const int markRow = printable.top() + int(50 * scale);
        QCOMPARE(countMarks(raster, QRect(printable.left() + int(30 * scale), markRow,
                                          int(200 * scale), 1)),
                 printed[i]);
    }
}

QTEST_MAIN(tst_printing)
#include "tst_printing.moc"
