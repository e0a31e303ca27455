// With no print scheduler reachable there is no printer: printer setup says so and print does
// nothing. The scheduler address is set before anything asks for printers.

#include <QApplication>
#include <QPrinterInfo>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "LayoutFixtures.h"
#include "PinnedFonts.h"
#include "platform/StandardErrorBox.h"
#include "preview/PreviewCommands.h"
#include "preview/PrinterSetupCommand.h"
#include "preview/ReportPrinting.h"
#include "preview/TQRPrinter.h"
#include "preview/TQRProgressForm.h"
#include "preview/TQRStandardPreview.h"
#include "report/PicturePageDestination.h"
#include "report/ReportComposer.h"

namespace {

bool progressFormExists() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TQRProgressForm*>(widget)) return true;
    return false;
}

}  // namespace

class tst_noprinter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void noPrinterIsInstalled();
    void printerSetupShowsTheMessage();
    void printDoesNothing();
};

void tst_noprinter::initTestCase() {
    REQUIRE_PINNED_FONTS();
    PreviewCommands::install();
}

void tst_noprinter::noPrinterIsInstalled() {
    QVERIFY(QPrinterInfo::availablePrinters().isEmpty());
    QVERIFY(!TQRPrinter(TQRPrinterDestination::Printer).printerInstalled());
}

void tst_noprinter::printerSetupShowsTheMessage() {
    auto report = loadStoredReport("qPrescricaoMedica.xml");
    QCOMPARE(PrinterSetupCommand::run(*report, 1, nullptr), PrinterSetupCommand::Outcome::NoPrinter);

    // From the preview's button, through the standard error box, which adds the full stop.
    auto printer = std::make_shared<TQRPrinter>(TQRPrinterDestination::PagePictures);
    printer->setReport(report.get());
    printer->applyPrinterValues(*report);
    const auto ticket = printer->startGeneration();
    printer->beginDocument(ticket);
    PicturePageDestination pictures(printer->outputPaper(), 96);
    QVERIFY(composeReport(*report, pictures, printer->outputPaper()).ok());
    printer->addPage(ticket, pictures.pages().front());
    printer->endDocument(ticket, false, {});
    TQRStandardPreview preview(printer);
    preview.actions = previewActions();

    QStringList shown;
    StandardErrorBox::setPresenter(
        [&](const QString& caption, const QString& text) { shown << caption << text; });
    bool dialogShown = false;
    QTimer::singleShot(300, qApp, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialogShown = true;
            modal->close();
        }
    });
    auto* button = preview.findChild<QToolButton*>(QStringLiteral("PrintSetup"));
    QVERIFY(button && button->isEnabled());
    button->click();
    StandardErrorBox::setPresenter({});
    QCOMPARE(shown, (QStringList{QStringLiteral("Prelario Torvi"),
                                 QStringLiteral("Esta impressora selecionada não é a default.")}));
    QTest::qWait(400);
    QVERIFY(!dialogShown);
    QCOMPARE(report->PrinterSettings, TQuickRepPrinterSettings{});
}

void tst_noprinter::printDoesNothing() {
    auto report = loadStoredReport("QuickRep6.xml");
    bool formSeen = false;
    QTimer::singleShot(0, qApp, [&] { formSeen = progressFormExists(); });
    const auto result = ReportPrinting::printReport(*report);
    QCoreApplication::processEvents();
    QCOMPARE(result.outcome, ReportPrinting::Outcome::NoPrinter);
    QVERIFY(!formSeen);
    QVERIFY(!progressFormExists());
    QVERIFY(!report->isBusy());

    const std::vector<PagePicture> none;
    QCOMPARE(ReportPrinting::printLoadedPages(none, *report, std::nullopt).outcome,
             ReportPrinting::Outcome::NoPrinter);
}

int main(int argc, char** argv) {
    // A port nothing listens on: libcups reads this when it is first used.
    qputenv("CUPS_SERVER", "127.0.0.1:1");
    QApplication app(argc, argv);
    tst_noprinter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_noprinter.moc"
