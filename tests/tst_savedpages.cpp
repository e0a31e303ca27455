// Saved pages: the program's own file of a preview's pages, and the save and load commands.

#include <signal.h>
#include <sys/resource.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QFileDialog>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <stdexcept>

#include "LayoutFixtures.h"
#include "preview/PreviewCommands.h"
#include "preview/SaveLoadDialogs.h"
#include "preview/SavedPages.h"
#include "preview/TQRPrinter.h"
#include "preview/TQRStandardPreview.h"
#include "report/PicturePageDestination.h"
#include "report/ReportComposer.h"

namespace {

std::vector<PagePicture> composedPages(const QString& form) {
    auto report = loadStoredReport(form);
    const OutputPaper paper = OutputPaper::of(report->Page.paperSize(), report->Page.orientation());
    PicturePageDestination destination(paper, 96);
    if (!composeReport(*report, destination, paper).ok()) return {};
    return std::move(destination.pages());
}

// Pages with lines, fills and text of several sizes, as no single form has them.
std::vector<PagePicture> drawnPages() {
    std::vector<PagePicture> pages;
    const QList<QSize> sizes = {QSize(816, 1056), QSize(1123, 794), QSize(300, 200)};
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        PagePicture page{QPicture(), sizes[i], 96};
        page.picture.setBoundingRect(QRect(QPoint(0, 0), sizes[i]));
        QPainter painter(&page.picture);
        painter.fillRect(QRect(10, 10, 100, 50), Qt::black);
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawLine(0, 100 + int(i), sizes[i].width(), 100 + int(i));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13 + int(i) * 5);
        painter.setFont(font);
        painter.drawText(20, 150, QStringLiteral("Página %1 — Evolução").arg(i + 1));
        painter.end();
        pages.push_back(page);
    }
    return pages;
}

QImage render(const PagePicture& page) {
    QImage image(page.sizePx, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(qRound(page.dpi / 0.0254));
    image.setDotsPerMeterY(qRound(page.dpi / 0.0254));
    QPainter painter(&image);
    QPicture picture = page.picture;
    picture.play(&painter);
    painter.end();
    return image;
}

// ---- building files by hand, to make damaged and hostile ones ----

const QByteArray kMagic("\x89PTQRP\r\n", 8);

QByteArray assemble(const QByteArray& body, quint32 version = SavedPages::kFormatVersion) {
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.writeRawData(kMagic.constData(), 8);
    out << version << quint64(body.size());
    file.append(body);
    file.append(QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    return file;
}

struct PageRecord {
    qint32 width = 816;
    qint32 height = 1056;
    double dpi = 96;
    QByteArray picture;
    std::optional<quint32> statedLength;  // the length written, when it is not the true one
};

QByteArray body(quint32 count, const QList<PageRecord>& pages) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << count;
    for (const PageRecord& page : pages) {
        out << page.width << page.height << page.dpi
            << page.statedLength.value_or(quint32(page.picture.size()));
        out.writeRawData(page.picture.constData(), int(page.picture.size()));
    }
    return bytes;
}

QByteArray pictureData(const PagePicture& page) {
    return QByteArray(page.picture.data(), page.picture.size());
}

// A picture whose own 16-bit checksum is right but whose records are not: Qt's load takes it,
// replaying it fails.
QByteArray pictureWithBadRecords(QByteArray data) {
    for (qsizetype i = 24; i < data.size() - 4; i += 7) data[i] = char(0xEE);
    const quint16 checksum = qChecksum(QByteArrayView(data).sliced(6));
    data[4] = char(checksum >> 8);
    data[5] = char(checksum & 0xFF);
    return data;
}

// A preview over a finished generation of these pages.
struct PreviewFixture {
    std::unique_ptr<TQuickRep> report;
    std::shared_ptr<TQRPrinter> printer;
    std::unique_ptr<TQRStandardPreview> preview;

    PreviewFixture(const QString& form, std::vector<PagePicture> pages, bool finished = true)
        : report(loadStoredReport(form)),
          printer(std::make_shared<TQRPrinter>(TQRPrinterDestination::PagePictures)) {
        printer->setReport(report.get());
        printer->applyPrinterValues(*report);
        const auto ticket = printer->startGeneration();
        printer->beginDocument(ticket);
        for (const PagePicture& page : pages) printer->addPage(ticket, page);
        if (finished) printer->endDocument(ticket, false, {});
        preview = std::make_unique<TQRStandardPreview>(printer);
    }
    QToolButton* button(const char* name) const {
        return preview->findChild<QToolButton*>(QLatin1String(name));
    }
};

}  // namespace

class tst_savedpages : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void saveThenLoadGivesIdenticalPages_data();
    void saveThenLoadGivesIdenticalPages();
    void damagedOrHostileFilesAreRefused_data();
    void damagedOrHostileFilesAreRefused();
    void unreadableFilesAreRefused();
    void failedSaveLeavesTheOldFile_data();
    void failedSaveLeavesTheOldFile();
    void paperOfTheFirstPage_data();
    void paperOfTheFirstPage();

    void dialogTexts();
    void loadOfAMissingFileSaysSo();
    void refusedLoadKeepsThePagesShown();
    void loadShowsTheFilesPages();
    void saveWritesOnlyFinishedPages();
};

void tst_savedpages::cleanup() {
    SaveLoadDialogs::setSaveAsker({});
    SaveLoadDialogs::setLoadAsker({});
    SaveLoadDialogs::setMessagePresenter({});
}

void tst_savedpages::saveThenLoadGivesIdenticalPages_data() {
    QTest::addColumn<QString>("form");  // empty: the drawn pages
    QTest::newRow("prescription") << "qPrescricaoMedica.xml";
    QTest::newRow("nursing notes") << "QuickRep6.xml";
    QTest::newRow("medical notes") << "QuickRep1.xml";
    QTest::newRow("three pages of three sizes") << QString();
}

void tst_savedpages::saveThenLoadGivesIdenticalPages() {
    QFETCH(QString, form);
    const std::vector<PagePicture> pages = form.isEmpty() ? drawnPages() : composedPages(form);
    QVERIFY(!pages.empty());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pages.QRP"));
    QString error;
    QVERIFY2(SavedPages::write(file, pages, &error), qPrintable(error));
    const auto loaded = SavedPages::read(file, &error);
    QVERIFY2(loaded, qPrintable(error));
    QCOMPARE(loaded->size(), pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        QCOMPARE((*loaded)[i].sizePx, pages[i].sizePx);
        QCOMPARE((*loaded)[i].dpi, pages[i].dpi);
        const QImage before = render(pages[i]);
        const QImage after = render((*loaded)[i]);
        QVERIFY(!before.isNull());
        QImage blank(before.size(), before.format());
        blank.fill(Qt::white);
        QVERIFY(before != blank);  // there is something to compare
        QCOMPARE(after, before);
    }
}

void tst_savedpages::damagedOrHostileFilesAreRefused_data() {
    QTest::addColumn<QByteArray>("data");

    const std::vector<PagePicture> pages = drawnPages();
    const auto good = SavedPages::encode(pages, nullptr);
    QVERIFY(good);
    const QByteArray valid = *good;
    QVERIFY(SavedPages::decode(valid, nullptr));  // the fixtures below start from a good file
    const PageRecord page{816, 1056, 96, pictureData(pages.front()), std::nullopt};

    QByteArray badMagic = valid;
    badMagic[1] = 'X';
    QByteArray flippedChecksum = valid;
    flippedChecksum[flippedChecksum.size() - 3] =
        char(flippedChecksum.at(flippedChecksum.size() - 3) ^ 0x01);
    QByteArray flippedBody = valid;
    flippedBody[valid.size() / 2] = char(flippedBody.at(valid.size() / 2) ^ 0x40);
    PageRecord scrambled = page;
    for (qsizetype i = 16; i < scrambled.picture.size(); i += 3) scrambled.picture[i] = char(0x5A);
    PageRecord badRecords = page;
    badRecords.picture = pictureWithBadRecords(page.picture);
    PageRecord overlong = page;
    overlong.statedLength = quint32(page.picture.size() + 1000);
    PageRecord hugeLength = page;
    hugeLength.statedLength = quint32(SavedPages::kMaxPictureBytes + 1);

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not a saved report") << QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    QTest::newRow("bad magic") << badMagic;
    QTest::newRow("unknown version") << assemble(body(1, {page}), 2);
    QTest::newRow("version 0") << assemble(body(1, {page}), 0);
    QTest::newRow("header only") << valid.left(20);
    QTest::newRow("truncated body") << valid.left(valid.size() / 2);
    QTest::newRow("truncated checksum") << valid.left(valid.size() - 5);
    QTest::newRow("bytes after the checksum") << valid + QByteArray(10, '\0');
    QTest::newRow("flipped checksum byte") << flippedChecksum;
    QTest::newRow("flipped body byte") << flippedBody;
    QTest::newRow("no pages") << assemble(body(0, {}));
    QTest::newRow("huge page count") << assemble(body(0xFFFFFFFFu, {page}));
    QTest::newRow("more pages stated than held") << assemble(body(3, {page}));
    QTest::newRow("fewer pages stated than held") << assemble(body(1, {page, page}));
    QTest::newRow("page 0 px wide")
        << assemble(body(1, {PageRecord{0, 1056, 96, page.picture, {}}}));
    QTest::newRow("negative page height")
        << assemble(body(1, {PageRecord{816, -5, 96, page.picture, {}}}));
    QTest::newRow("huge page size")
        << assemble(body(1, {PageRecord{1 << 30, 1 << 30, 96, page.picture, {}}}));
    QTest::newRow("resolution not a number")
        << assemble(body(1, {PageRecord{816, 1056, qQNaN(), page.picture, {}}}));
    QTest::newRow("resolution 0") << assemble(
        body(1, {PageRecord{816, 1056, 0, page.picture, {}}}));
    QTest::newRow("picture length beyond the body") << assemble(body(1, {overlong}));
    QTest::newRow("picture length over the limit") << assemble(body(1, {hugeLength}));
    QTest::newRow("empty picture") << assemble(body(1, {PageRecord{816, 1056, 96, {}, {}}}));
    QTest::newRow("valid checksum, scrambled picture") << assemble(body(1, {scrambled}));
    QTest::newRow("valid checksums, picture records corrupt") << assemble(body(1, {badRecords}));
}

void tst_savedpages::damagedOrHostileFilesAreRefused() {
    QFETCH(QByteArray, data);
    QString error;
    QVERIFY(!SavedPages::decode(data, &error));
    QVERIFY(!error.isEmpty());

    // Read from a file, the same.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("damaged.QRP"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(data);
    out.close();
    error.clear();
    QVERIFY(!SavedPages::read(file, &error));
    QVERIFY(!error.isEmpty());
}

void tst_savedpages::unreadableFilesAreRefused() {
    QTemporaryDir dir;
    QString error;
    QVERIFY(!SavedPages::read(dir.path(), &error));  // a folder
    QVERIFY(!error.isEmpty());
    error.clear();
    QVERIFY(!SavedPages::read(dir.filePath(QStringLiteral("missing.QRP")), &error));
    QVERIFY(!error.isEmpty());
}

void tst_savedpages::failedSaveLeavesTheOldFile_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("folder does not exist") << "missing folder";
    QTest::newRow("parent is a regular file") << "file as folder";
    QTest::newRow("disk limit reached while writing") << "size limit";
}

void tst_savedpages::failedSaveLeavesTheOldFile() {
    QFETCH(QString, how);
    QTemporaryDir dir;
    QString target = dir.filePath(QStringLiteral("old.QRP"));
    std::vector<PagePicture> bigger = composedPages("qPrescricaoMedica.xml");
    QVERIFY(!bigger.empty());
    for (int i = 0; i < 40; ++i) bigger.push_back(bigger.front());

    if (how == QLatin1String("missing folder")) {
        target = dir.filePath(QStringLiteral("no/such/folder/new.QRP"));
    } else if (how == QLatin1String("file as folder")) {
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        target = dir.filePath(QStringLiteral("plain/new.QRP"));
    }

    // The old file: one small page.
    QByteArray oldBytes;
    const bool hasOld = how == QLatin1String("size limit");
    if (hasOld) {
        QVERIFY(SavedPages::write(target, {drawnPages().back()}, nullptr));
        QFile old(target);
        QVERIFY(old.open(QIODevice::ReadOnly));
        oldBytes = old.readAll();
    }

    QString error;
    bool written = true;
    if (hasOld) {
        // Root is not exempt from the file size limit: writing past it fails.
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = rlim_t(oldBytes.size() + 4096);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        written = SavedPages::write(target, bigger, &error);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previousHandler);
    } else {
        written = SavedPages::write(target, bigger, &error);
    }
    QVERIFY(!written);
    QVERIFY(!error.isEmpty());

    if (hasOld) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), oldBytes);
        QVERIFY(SavedPages::read(target, nullptr));
        // No half-written file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.QRP")});
    } else {
        QVERIFY(!QFileInfo::exists(target));
    }
}

void tst_savedpages::paperOfTheFirstPage_data() {
    QTest::addColumn<QSize>("sizePx");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<TQRPaperSize>("paper");
    QTest::addColumn<TPrinterOrientation>("orientation");
    const auto landscape = TPrinterOrientation::poLandscape;
    const auto portrait = TPrinterOrientation::poPortrait;
    QTest::newRow("A4 landscape at 96")
        << QSize(1123, 794) << 96.0 << true << TQRPaperSize::A4 << landscape;
    QTest::newRow("A4 portrait at 96")
        << QSize(794, 1123) << 96.0 << true << TQRPaperSize::A4 << portrait;
    QTest::newRow("Letter portrait at 96")
        << QSize(816, 1056) << 96.0 << true << TQRPaperSize::Letter << portrait;
    QTest::newRow("Letter landscape at 96")
        << QSize(1056, 816) << 96.0 << true << TQRPaperSize::Letter << landscape;
    QTest::newRow("A4 portrait at 120")
        << QSize(992, 1403) << 120.0 << true << TQRPaperSize::A4 << portrait;
    QTest::newRow("2 mm off A4") << QSize(1131, 794) << 96.0 << false << TQRPaperSize::Default
                                 << portrait;
    QTest::newRow("square") << QSize(500, 500) << 96.0 << false << TQRPaperSize::Default
                            << portrait;
}

void tst_savedpages::paperOfTheFirstPage() {
    QFETCH(QSize, sizePx);
    QFETCH(double, dpi);
    QFETCH(bool, matches);
    QFETCH(TQRPaperSize, paper);
    QFETCH(TPrinterOrientation, orientation);
    const auto match = SavedPages::paperOfPage(PagePicture{QPicture(), sizePx, dpi});
    QCOMPARE(match.has_value(), matches);
    if (!matches) return;
    QCOMPARE(match->paper, paper);
    QCOMPARE(match->orientation, orientation);
}

void tst_savedpages::dialogTexts() {
    QCOMPARE(SaveLoadDialogs::kSaveTitle, QStringLiteral("Save report"));
    QCOMPARE(SaveLoadDialogs::kLoadTitle, QStringLiteral("Load report"));
    QCOMPARE(SaveLoadDialogs::kDefaultSuffix, QStringLiteral("QRP"));
    QCOMPARE(SaveLoadDialogs::kSaveFilter, QStringLiteral("Report file(*.QRP)"));
    QCOMPARE(SaveLoadDialogs::kLoadFilter, QStringLiteral("Report file (*.QRP)"));

    // The real dialog shows them.
    QString title, filter, suffix;
    QTimer::singleShot(50, qApp, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        title = dialog->windowTitle();
        filter = dialog->nameFilters().value(0);
        suffix = dialog->defaultSuffix();
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        dialog->reject();
    });
    QVERIFY(SaveLoadDialogs::askSaveFileName(nullptr).isEmpty());
    QCOMPARE(title, SaveLoadDialogs::kSaveTitle);
    QCOMPARE(filter, SaveLoadDialogs::kSaveFilter);
    QCOMPARE(suffix, SaveLoadDialogs::kDefaultSuffix);

    QTimer::singleShot(50, qApp, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        title = dialog->windowTitle();
        filter = dialog->nameFilters().value(0);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        dialog->reject();
    });
    QVERIFY(SaveLoadDialogs::askLoadFileName(nullptr).isEmpty());
    QCOMPARE(title, SaveLoadDialogs::kLoadTitle);
    QCOMPARE(filter, SaveLoadDialogs::kLoadFilter);
}

void tst_savedpages::loadOfAMissingFileSaysSo() {
    PreviewFixture fixture("QuickRep6.xml", composedPages("QuickRep6.xml"));
    QTemporaryDir dir;
    SaveLoadDialogs::setLoadAsker(
        [&](QWidget*) { return dir.filePath(QStringLiteral("gone.QRP")); });
    QStringList messages;
    SaveLoadDialogs::setMessagePresenter([&](const QString& text) { messages << text; });

    PreviewCommands::load(*fixture.preview);
    QCOMPARE(messages, QStringList{QStringLiteral("File does not exist")});
    QVERIFY(!fixture.printer->pagesLoaded());
    QCOMPARE(fixture.printer->pageCount(), 1);
}

void tst_savedpages::refusedLoadKeepsThePagesShown() {
    const std::vector<PagePicture> shown = composedPages("QuickRep1.xml");
    PreviewFixture fixture("QuickRep1.xml", shown);
    const QImage before = render(*fixture.printer->page(1));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bad.QRP"));
    QByteArray data = *SavedPages::encode(drawnPages(), nullptr);
    data[data.size() - 1] = char(data.at(data.size() - 1) ^ 0xFF);
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(data);
    out.close();
    SaveLoadDialogs::setLoadAsker([&](QWidget*) { return file; });

    QString shownError;
    try {
        PreviewCommands::load(*fixture.preview);
    } catch (const std::runtime_error& e) {
        shownError = QString::fromUtf8(e.what());
    }
    QVERIFY(!shownError.isEmpty());
    QVERIFY(!fixture.printer->pagesLoaded());
    QCOMPARE(fixture.printer->pageCount(), 1);
    QCOMPARE(render(*fixture.printer->page(1)), before);
    QVERIFY(fixture.button("PrintSetup")->isEnabled());
}

void tst_savedpages::loadShowsTheFilesPages() {
    PreviewFixture fixture("QuickRep6.xml", composedPages("QuickRep6.xml"));
    std::vector<PagePicture> saved = composedPages("qPrescricaoMedica.xml");
    saved.push_back(saved.front());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("two.QRP"));
    QVERIFY(SavedPages::write(file, saved, nullptr));
    SaveLoadDialogs::setLoadAsker([&](QWidget*) { return file; });

    PreviewCommands::load(*fixture.preview);
    QVERIFY(fixture.printer->pagesLoaded());
    QCOMPARE(fixture.printer->pageCount(), 2);
    QCOMPARE(fixture.preview->currentPage(), 1);
    QCOMPARE(fixture.preview->pageLine(), QStringLiteral("Page 1 of 2"));
    QVERIFY(!fixture.button("PrintSetup")->isEnabled());
    QVERIFY(fixture.button("Print")->isEnabled());
    // The first page's size names the paper: A4 landscape.
    QCOMPARE(fixture.printer->outputPaper().paper, TQRPaperSize::A4);
    QCOMPARE(fixture.printer->outputPaper().orientation, TPrinterOrientation::poLandscape);
    QCOMPARE(render(*fixture.printer->page(2)), render(saved[1]));
}

void tst_savedpages::saveWritesOnlyFinishedPages() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("saved.QRP"));
    SaveLoadDialogs::setSaveAsker([&](QWidget*) { return file; });
    {
        PreviewFixture generating("QuickRep6.xml", composedPages("QuickRep6.xml"), false);
        PreviewCommands::save(*generating.preview);
        QVERIFY(!QFileInfo::exists(file));
    }
    const std::vector<PagePicture> pages = composedPages("QuickRep6.xml");
    PreviewFixture finished("QuickRep6.xml", pages);
    PreviewCommands::save(*finished.preview);
    const auto loaded = SavedPages::read(file, nullptr);
    QVERIFY(loaded);
    QCOMPARE(loaded->size(), std::size_t(1));
    QCOMPARE(render(loaded->front()), render(pages.front()));
}

QTEST_MAIN(tst_savedpages)
#include "tst_savedpages.moc"
