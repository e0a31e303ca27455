// Saved pages: the program's own file of a preview's pages, and the save and load commands.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QFileDialog>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <stdexcept>

#include "LayoutFixtures.h"
#include "PinnedFonts.h"
#include "preview/PreviewCommands.h"
#include "preview/PreviewPageDrawing.h"
#include "preview/SaveLoadDialogs.h"
#include "preview/SavedPages.h"
#include "preview/TQRPrinter.h"
#include "preview/TQRStandardPreview.h"
#include "report/PageRecording.h"
#include "report/PicturePageDestination.h"
#include "report/ReportComposer.h"

namespace {

std::vector<PagePicture> composedPages(const QString& form, double r = 96) {
    auto report = loadStoredReport(form);
    const OutputPaper paper = OutputPaper::of(report->Page.paperSize(), report->Page.orientation());
    PicturePageDestination destination(paper, r);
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

// One page with every kind of drawing and painter setting the file keeps, the way the page
// drawing and Qt's own text decorations make them.
std::vector<PagePicture> everyKeptDrawing() {
    PagePicture page{QPicture(), QSize(600, 400), 96};
    page.picture.setBoundingRect(QRect(QPoint(0, 0), page.sizePx));
    QPainter painter(&page.picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(10, 10, 120, 60), QBrush(QColor(0, 0, 200), Qt::HorPattern));
    painter.fillRect(QRect(140, 10, 120, 60), QColor(200, 0, 0, 128));

    QPen dotted(Qt::black, 1);
    dotted.setCosmetic(true);
    dotted.setCapStyle(Qt::FlatCap);
    dotted.setDashPattern({6, 2, 1, 2});
    dotted.setDashOffset(3);
    painter.setPen(dotted);
    painter.drawLine(QPoint(10, 80), QPoint(590, 80));
    painter.drawLine(QPoint(300, 10), QPoint(300, 390));

    painter.setBrush(QBrush(Qt::darkGreen, Qt::DiagCrossPattern));
    QPen ring(Qt::darkGreen, 2);
    ring.setCosmetic(true);
    ring.setStyle(Qt::DotLine);
    painter.setPen(ring);
    painter.drawEllipse(QRect(320, 10, 119, 79));

    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen thick(Qt::blue, 5.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(thick);
    painter.drawLine(QPointF(20.25, 110.5), QPointF(280.75, 150.25));
    painter.setRenderHint(QPainter::Antialiasing, false);

    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawLine(QPoint(320, 120), QPoint(580, 120));
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(QColor(255, 255, 0));
    painter.fillRect(QRect(320, 130, 100, 40), QBrush(Qt::black, Qt::Dense5Pattern));
    painter.drawText(QPoint(440, 150), QStringLiteral("Fundo"));
    painter.setBackgroundMode(Qt::TransparentMode);

    QFont marked(QStringLiteral("DejaVu Serif"));
    marked.setPixelSize(17);
    marked.setBold(true);
    marked.setItalic(true);
    marked.setUnderline(true);
    marked.setHintingPreference(QFont::PreferFullHinting);
    marked.setKerning(false);
    painter.setFont(marked);
    painter.setPen(Qt::darkRed);
    painter.drawText(QPoint(20, 200), QStringLiteral("Prescrição médica"));
    QFont struck(QStringLiteral("DejaVu Sans"), 11);  // in points
    struck.setStrikeOut(true);
    painter.setFont(struck);
    painter.drawText(QPoint(20, 240), QStringLiteral("Observação: 2 × ao dia"));

    painter.save();
    painter.translate(320, 200);
    painter.scale(1.5, 1.25);
    painter.fillRect(QRect(0, 0, 40, 20), Qt::black);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(50, 16), QStringLiteral("Ampliado"));
    painter.restore();
    painter.end();
    return {page};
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

// ---- page drawings by hand, in the file's own primitives ----

QByteArray bytesOf(const std::function<void(QDataStream&)>& write) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    write(out);
    return bytes;
}

void writeUtf16(QDataStream& out, const QString& text, std::optional<quint32> statedLength) {
    out << statedLength.value_or(quint32(text.size()));
    for (QChar c : text) out << c.unicode();
}

struct PenFields {
    quint16 rgba[4] = {0, 0, 0, 0xFFFF};
    quint8 style = 1;  // solid
    double width = 1;
    quint8 cosmetic = 1;
    quint8 cap = 0;   // flat
    quint8 join = 1;  // bevel
    double miterLimit = 2;
    double dashOffset = 0;
    QList<double> dashes;
    std::optional<quint8> statedDashes;
    QByteArray bytes() const {
        return bytesOf([&](QDataStream& out) {
            out << quint8(1) << rgba[0] << rgba[1] << rgba[2] << rgba[3] << style << width
                << cosmetic << cap << join << miterLimit << dashOffset
                << statedDashes.value_or(quint8(dashes.size()));
            for (double run : dashes) out << run;
        });
    }
};

QByteArray brushOp(quint8 style) {
    return bytesOf([&](QDataStream& out) {
        out << quint8(2) << quint16(0) << quint16(0) << quint16(0x8000) << quint16(0xFFFF) << style;
    });
}

struct FontFields {
    QString family = QStringLiteral("DejaVu Sans");
    std::optional<quint32> statedLength;
    qint32 pixelSize = 13;
    double pointSize = -1;
    quint16 weight = 400;
    quint8 style = 0;
    quint8 hinting = 3;  // full
    quint8 kerning = 0;
    quint16 strategy = 1;
    QByteArray bytes() const {
        return bytesOf([&](QDataStream& out) {
            out << quint8(3);
            writeUtf16(out, family, statedLength);
            out << pixelSize << pointSize << weight << style << hinting << kerning << strategy;
        });
    }
};

QByteArray transformOp(QList<double> m) {
    return bytesOf([&](QDataStream& out) {
        out << quint8(4);
        for (double v : m) out << v;
    });
}

QByteArray backgroundOp(quint8 mode) {
    return bytesOf([&](QDataStream& out) {
        out << quint8(5) << mode << quint16(0xFFFF) << quint16(0xFFFF) << quint16(0)
            << quint16(0xFFFF) << quint8(1);
    });
}

QByteArray hintsOp(quint8 hints) {
    return bytesOf([&](QDataStream& out) { out << quint8(6) << hints; });
}

// A rectangle (7), an ellipse (8) or a line (9): four numbers.
QByteArray shapeOp(quint8 kind, double a, double b, double c, double d) {
    return bytesOf([&](QDataStream& out) { out << kind << a << b << c << d; });
}

struct TextFields {
    double x = 20;
    double y = 150;
    QString text = QStringLiteral("Página 1 — Evolução");
    std::optional<quint32> statedLength;
    QByteArray bytes() const {
        return bytesOf([&](QDataStream& out) {
            out << quint8(10) << x << y;
            writeUtf16(out, text, statedLength);
        });
    }
};

QByteArray drawing(const QList<QByteArray>& ops, std::optional<quint32> statedCount = {}) {
    QByteArray bytes =
        bytesOf([&](QDataStream& out) { out << statedCount.value_or(quint32(ops.size())); });
    for (const QByteArray& op : ops) bytes += op;
    return bytes;
}

// A good page drawing: a black frame, a pattern fill, a dotted line, an ellipse and a text.
QList<QByteArray> goodOps() {
    PenFields dotted;
    dotted.style = 6;  // custom dashes
    dotted.dashes = {1, 1};
    return {hintsOp(0),
            PenFields{}.bytes(),
            brushOp(9),  // horizontal lines
            shapeOp(7, 10, 10, 200, 100),
            dotted.bytes(),
            shapeOp(9, 0, 120, 816, 120),
            shapeOp(8, 300, 10, 100, 60),
            FontFields{}.bytes(),
            TextFields{}.bytes()};
}

QByteArray withOp(qsizetype at, const QByteArray& op) {
    QList<QByteArray> ops = goodOps();
    ops[at] = op;
    return drawing(ops);
}

// The whole file of one page with this drawing.
QByteArray onePageFile(const QByteArray& pageDrawing) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << quint32(1) << qint32(816) << qint32(1056) << 96.0 << quint32(pageDrawing.size());
    out.writeRawData(pageDrawing.constData(), int(pageDrawing.size()));
    return assemble(bytes);
}

// Keeps the process's address space within a margin of what it uses now, so that a reader
// that believes a hostile count fails at once instead of taking gigabytes.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t marginBytes) {
        getrlimit(RLIMIT_AS, &saved_);
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly)) return;
        const rlim_t inUse =
            statm.readAll().split(' ').value(0).toULongLong() * rlim_t(sysconf(_SC_PAGESIZE));
        rlimit limited = saved_;
        limited.rlim_cur = std::min(saved_.rlim_max, inUse + marginBytes);
        active_ = setrlimit(RLIMIT_AS, &limited) == 0;
    }
    ~AddressSpaceLimit() {
        if (active_) setrlimit(RLIMIT_AS, &saved_);
    }
    bool active() const { return active_; }

private:
    rlimit saved_{};
    bool active_ = false;
};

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
    void initTestCase() { REQUIRE_PINNED_FONTS(); }
    void cleanup();

    void saveThenLoadGivesIdenticalPages_data();
    void saveThenLoadGivesIdenticalPages();
    void damagedOrHostileFilesAreRefused_data();
    void damagedOrHostileFilesAreRefused();
    void damagedPageDrawingsAreRefused_data();
    void damagedPageDrawingsAreRefused();
    void fuzzerFindingsReadSafely_data();
    void fuzzerFindingsReadSafely();
    void fuzzSeedsAreFilesOfThisFormat_data();
    void fuzzSeedsAreFilesOfThisFormat();
    void drawingsTheFileCannotKeepAreNotSaved_data();
    void drawingsTheFileCannotKeepAreNotSaved();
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
    QTest::addColumn<QString>("form");  // or the drawn pages: "drawn", "every kept drawing"
    QTest::addColumn<double>("r");
    QTest::newRow("prescription") << "qPrescricaoMedica.xml" << 96.0;
    QTest::newRow("nursing notes") << "QuickRep6.xml" << 96.0;
    QTest::newRow("medical notes") << "QuickRep1.xml" << 96.0;
    QTest::newRow("prescription at 300 dpi") << "qPrescricaoMedica.xml" << 300.0;
    QTest::newRow("nursing notes at 120 dpi") << "QuickRep6.xml" << 120.0;
    QTest::newRow("three pages of three sizes") << "drawn" << 96.0;
    QTest::newRow("every kind of drawing the file keeps") << "every kept drawing" << 96.0;
}

void tst_savedpages::saveThenLoadGivesIdenticalPages() {
    QFETCH(QString, form);
    QFETCH(double, r);
    const std::vector<PagePicture> pages = form == QLatin1String("drawn") ? drawnPages()
                                           : form == QLatin1String("every kept drawing")
                                               ? everyKeptDrawing()
                                               : composedPages(form, r);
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
    const PageRecord page{816, 1056, 96, drawing(goodOps()), std::nullopt};
    QVERIFY(SavedPages::decode(assemble(body(1, {page})), nullptr));  // and so does its page

    QByteArray badMagic = valid;
    badMagic[1] = 'X';
    QByteArray flippedChecksum = valid;
    flippedChecksum[flippedChecksum.size() - 3] =
        char(flippedChecksum.at(flippedChecksum.size() - 3) ^ 0x01);
    QByteArray flippedBody = valid;
    flippedBody[valid.size() / 2] = char(flippedBody.at(valid.size() / 2) ^ 0x40);
    PageRecord scrambled = page;
    for (qsizetype i = 16; i < scrambled.picture.size(); i += 3) scrambled.picture[i] = char(0x5A);
    // What files of the first format held for a page: Qt's own picture data, never replayed now.
    const PageRecord qtPicture{816, 1056, 96, pictureData(pages.front()), std::nullopt};
    PageRecord overlong = page;
    overlong.statedLength = quint32(page.picture.size() + 1000);
    PageRecord hugeLength = page;
    hugeLength.statedLength = quint32(SavedPages::kMaxPictureBytes + 1);

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not a saved report") << QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    QTest::newRow("bad magic") << badMagic;
    QTest::newRow("unknown version") << assemble(body(1, {page}), SavedPages::kFormatVersion + 1);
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
    QTest::newRow("second page of another shape")
        << assemble(body(2, {page, PageRecord{8000, 1000, 96, page.picture, {}}}));
    QTest::newRow("third page of another shape")
        << assemble(body(3, {page, page, PageRecord{100, 1200, 96, page.picture, {}}}));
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
    QTest::newRow("valid checksum, scrambled drawing") << assemble(body(1, {scrambled}));
    QTest::newRow("valid checksum, a QPicture's data as a page") << assemble(body(1, {qtPicture}));
    QTest::newRow("a file of the first format") << assemble(body(1, {qtPicture}), 1);
}

void tst_savedpages::damagedPageDrawingsAreRefused_data() {
    QTest::addColumn<QByteArray>("pageDrawing");

    // The good drawing these start from loads and draws something.
    QString error;
    const auto good = SavedPages::decode(onePageFile(drawing(goodOps())), &error);
    QVERIFY2(good, qPrintable(error));
    QVERIFY(render(good->front()).pixel(100, 10) == qRgb(0, 0, 0));

    const double nan = qQNaN();
    const double inf = qInf();
    const qsizetype kPen = 1, kBrush = 2, kRect = 3, kDotted = 4, kLine = 5, kEllipse = 6,
                    kFont = 7, kText = 8;
    auto pen = [](auto change) {
        PenFields fields;
        change(fields);
        return fields.bytes();
    };
    auto dotted = [](auto change) {
        PenFields fields;
        fields.style = 6;
        fields.dashes = {1, 1};
        change(fields);
        return fields.bytes();
    };
    auto font = [](auto change) {
        FontFields fields;
        change(fields);
        return fields.bytes();
    };
    auto text = [](auto change) {
        TextFields fields;
        change(fields);
        return fields.bytes();
    };
    QList<QByteArray> truncated = goodOps();
    truncated.last().chop(3);

    QTest::newRow("no op count") << QByteArray("\0\0", 2);
    QTest::newRow("op count over the limit") << drawing(goodOps(), pagerecording::kMaxOps + 1);
    QTest::newRow("op count beyond the bytes") << drawing(goodOps(), 5000);
    QTest::newRow("op count 0xFFFFFFFF") << drawing(goodOps(), 0xFFFFFFFFu);
    QTest::newRow("fewer ops stated than held")
        << drawing(goodOps(), quint32(goodOps().size() - 1));
    QTest::newRow("last op cut short") << drawing(truncated);
    QTest::newRow("unknown op kind 0") << withOp(kRect, shapeOp(0, 1, 2, 3, 4));
    QTest::newRow("unknown op kind 11") << withOp(kRect, shapeOp(11, 1, 2, 3, 4));
    QTest::newRow("unknown op kind 255") << withOp(kRect, shapeOp(255, 1, 2, 3, 4));

    QTest::newRow("pen style beyond custom dashes")
        << withOp(kPen, pen([](auto& f) { f.style = 7; }));
    QTest::newRow("pen cap style 3") << withOp(kPen, pen([](auto& f) { f.cap = 3; }));
    QTest::newRow("pen join style 4") << withOp(kPen, pen([](auto& f) { f.join = 4; }));
    QTest::newRow("pen cosmetic flag 2") << withOp(kPen, pen([](auto& f) { f.cosmetic = 2; }));
    QTest::newRow("pen width negative") << withOp(kPen, pen([](auto& f) { f.width = -1; }));
    QTest::newRow("pen width infinite") << withOp(kPen, pen([&](auto& f) { f.width = inf; }));
    QTest::newRow("pen width over the limit")
        << withOp(kPen, pen([](auto& f) { f.width = pagerecording::kMaxPenWidth * 2; }));
    QTest::newRow("pen miter limit not a number")
        << withOp(kPen, pen([&](auto& f) { f.miterLimit = nan; }));
    QTest::newRow("pen dash offset not a number")
        << withOp(kDotted, dotted([&](auto& f) { f.dashOffset = nan; }));
    QTest::newRow("dashes on a solid pen") << withOp(kPen, pen([](auto& f) { f.dashes = {2, 2}; }));
    QTest::newRow("custom dashes without runs")
        << withOp(kDotted, dotted([](auto& f) { f.dashes = {}; }));
    QTest::newRow("odd number of dash runs") << withOp(kDotted, dotted([](auto& f) {
                                                           f.dashes = {1, 1, 1};
                                                       }));
    QTest::newRow("34 dash runs") << withOp(
        kDotted, dotted([](auto& f) { f.dashes = QList<double>(34, 1.0); }));
    QTest::newRow("dash count beyond the bytes")
        << drawing({dotted([](auto& f) { f.statedDashes = 32; })});
    QTest::newRow("dash run 0") << withOp(kDotted, dotted([](auto& f) { f.dashes = {0, 1}; }));
    QTest::newRow("dash run not a number") << withOp(kDotted, dotted([&](auto& f) {
                                                         f.dashes = {nan, 1};
                                                     }));
    QTest::newRow("dash run over the limit") << withOp(kDotted, dotted([](auto& f) {
                                                           f.dashes = {1, 1e9};
                                                       }));

    QTest::newRow("gradient brush style") << withOp(kBrush, brushOp(15));
    QTest::newRow("texture brush style") << withOp(kBrush, brushOp(24));

    QTest::newRow("family over the limit") << withOp(
        kFont, font([](auto& f) { f.family = QString(pagerecording::kMaxFamilyChars + 1, 'F'); }));
    QTest::newRow("family length beyond the bytes")
        << withOp(kFont, font([](auto& f) { f.statedLength = 200; }));
    QTest::newRow("family length 0xFFFFFFFF")
        << withOp(kFont, font([](auto& f) { f.statedLength = 0xFFFFFFFFu; }));
    QTest::newRow("font pixel size 0") << withOp(kFont, font([](auto& f) { f.pixelSize = 0; }));
    QTest::newRow("font pixel size over the limit")
        << withOp(kFont, font([](auto& f) { f.pixelSize = pagerecording::kMaxFontPx + 1; }));
    QTest::newRow("font sized both ways") << withOp(kFont, font([](auto& f) { f.pointSize = 12; }));
    QTest::newRow("font point size not a number") << withOp(kFont, font([&](auto& f) {
                                                                f.pixelSize = -1;
                                                                f.pointSize = nan;
                                                            }));
    QTest::newRow("font weight 0") << withOp(kFont, font([](auto& f) { f.weight = 0; }));
    QTest::newRow("font weight 1001") << withOp(kFont, font([](auto& f) { f.weight = 1001; }));
    QTest::newRow("font style 3") << withOp(kFont, font([](auto& f) { f.style = 3; }));
    QTest::newRow("font hinting 4") << withOp(kFont, font([](auto& f) { f.hinting = 4; }));
    QTest::newRow("font kerning flag 2") << withOp(kFont, font([](auto& f) { f.kerning = 2; }));
    QTest::newRow("unknown style strategy flag")
        << withOp(kFont, font([](auto& f) { f.strategy = 0x0200; }));

    QTest::newRow("text over the limit") << withOp(
        kText, text([](auto& f) { f.text = QString(pagerecording::kMaxTextChars + 1, 'x'); }));
    QTest::newRow("text length beyond the bytes")
        << withOp(kText, text([](auto& f) { f.statedLength = 4000; }));
    QTest::newRow("text length 0xFFFFFFFF")
        << withOp(kText, text([](auto& f) { f.statedLength = 0xFFFFFFFFu; }));
    QTest::newRow("empty text") << withOp(kText, text([](auto& f) { f.text.clear(); }));
    QTest::newRow("text baseline not a number") << withOp(kText, text([&](auto& f) { f.y = nan; }));
    QTest::newRow("text baseline far off the page")
        << withOp(kText, text([](auto& f) { f.x = -1e12; }));

    QTest::newRow("rectangle at infinity") << withOp(kRect, shapeOp(7, inf, 0, 10, 10));
    QTest::newRow("rectangle width not a number") << withOp(kRect, shapeOp(7, 0, 0, nan, 10));
    QTest::newRow("rectangle over the limit") << withOp(kRect, shapeOp(7, 0, 0, 1e7, 10));
    QTest::newRow("line end not a number") << withOp(kLine, shapeOp(9, 0, 0, 10, nan));
    QTest::newRow("line end far off the page") << withOp(kLine, shapeOp(9, 0, 0, 1e300, 0));
    QTest::newRow("ellipse height infinite") << withOp(kEllipse, shapeOp(8, 0, 0, 10, -inf));

    QTest::newRow("transform not a number") << withOp(kRect, transformOp({1, 0, 0, 1, nan, 0}));
    QTest::newRow("transform scale over the limit")
        << withOp(kRect, transformOp({1e300, 0, 0, 1e300, 0, 0}));
    QTest::newRow("transform scale 0") << withOp(kRect, transformOp({0, 0, 0, 1, 0, 0}));
    QTest::newRow("transform scale far from even")
        << withOp(kRect, transformOp({8, 0, 0, 0.125, 0, 0}));
    QTest::newRow("sheared transform") << withOp(kRect, transformOp({1, 131072, 0, 1, 2, 3}));
    QTest::newRow("rotated transform") << withOp(kRect, transformOp({0, 1, -1, 0, 0, 0}));
    QTest::newRow("translation over the limit") << withOp(kRect, transformOp({1, 0, 0, 1, 0, 2e6}));
    QTest::newRow("background mode 2") << withOp(kRect, backgroundOp(2));
    QTest::newRow("unknown render hint") << withOp(0, hintsOp(0x10));
}

void tst_savedpages::damagedPageDrawingsAreRefused() {
    QFETCH(QByteArray, pageDrawing);
    QString error;
    QVERIFY(!SavedPages::decode(onePageFile(pageDrawing), &error));
    QCOMPARE(error, QStringLiteral("Page 1 of the saved report is damaged"));
}

void tst_savedpages::fuzzerFindingsReadSafely_data() {
    // Bodies the fuzzer found harmful, each wrapped here as it wraps them: in a good header
    // and checksum. The first made Qt's picture player take about 37 GB.
    QTest::addColumn<QByteArray>("foundBody");
    QTest::addColumn<QString>("message");  // when known; any message does for the others
    const QMap<QString, QString> messages{
        {QStringLiteral("savedpages_pictureOutOfMemory.bin"),
         QStringLiteral("Page 1 of the saved report is damaged")},
        // Text under a shear of 131072, which crashed Qt's glyph cache in the preview.
        {QStringLiteral("savedpages_shearedTextCrash.bin"),
         QStringLiteral("Page 1 of the saved report is damaged")}};
    const QDir fixtures(QStringLiteral(PRELARIO_FIXTURES));
    const QStringList names = fixtures.entryList({QStringLiteral("savedpages_*.bin")}, QDir::Files);
    for (auto known = messages.begin(); known != messages.end(); ++known)
        QVERIFY(names.contains(known.key()));
    for (const QString& name : names) {
        QFile file(fixtures.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow(qPrintable(name)) << file.readAll() << messages.value(name);
    }
}

void tst_savedpages::fuzzerFindingsReadSafely() {
    QFETCH(QByteArray, foundBody);
    QFETCH(QString, message);
    QString error;
    std::optional<std::vector<PagePicture>> pages;
    {
        AddressSpaceLimit limit(rlim_t(1) << 30);
        QVERIFY(limit.active());
        pages = SavedPages::decode(assemble(foundBody), &error);
    }
    if (!message.isEmpty()) {
        QVERIFY(!pages);
        QCOMPARE(error, message);
    } else if (!pages) {
        QVERIFY(!error.isEmpty());
    } else {
        // A file that reads is shown: its pages must draw, at the preview's scale and at full size.
        for (const PagePicture& page : *pages) {
            QImage thumbnail(60, 80, QImage::Format_RGB32);
            QPainter painter(&thumbnail);
            drawPreviewPage(painter, page, thumbnail.size());
            painter.end();
            (void)render(page);
        }
    }
}

void tst_savedpages::fuzzSeedsAreFilesOfThisFormat_data() {
    // The fuzzer starts from these; seeds the reader refuses would keep it out of the pages.
    QTest::addColumn<QByteArray>("file");
    const QDir seeds(QStringLiteral(PRELARIO_FIXTURES "/../fuzz/corpus/savedpages"));
    const QStringList names = seeds.entryList(QDir::Files);
    QVERIFY(!names.isEmpty());
    for (const QString& name : names) {
        QFile seed(seeds.filePath(name));
        QVERIFY(seed.open(QIODevice::ReadOnly));
        const QByteArray bytes = seed.readAll();
        // A body alone is what the fuzzer wraps in a header and checksum.
        QTest::newRow(qPrintable(name))
            << (name.endsWith(QLatin1String("-body.bin")) ? assemble(bytes) : bytes);
    }
}

void tst_savedpages::fuzzSeedsAreFilesOfThisFormat() {
    QFETCH(QByteArray, file);
    QString error;
    const auto pages = SavedPages::decode(file, &error);
    QVERIFY2(pages, qPrintable(error));
    QVERIFY(!pages->empty());
}

void tst_savedpages::drawingsTheFileCannotKeepAreNotSaved_data() {
    QTest::addColumn<QString>("drawing");
    QTest::addColumn<QString>("reason");
    QTest::newRow("an image") << "image"
                              << "it holds an image";
    QTest::newRow("a pixmap") << "pixmap"
                              << "it holds a pixmap";
    QTest::newRow("a polygon") << "polygon"
                               << "it holds a polygon or polyline";
    QTest::newRow("a rounded rectangle") << "rounded"
                                         << "it holds a path";
    QTest::newRow("clipped drawing") << "clip"
                                     << "it holds a clipped drawing";
    QTest::newRow("translucent drawing") << "opacity"
                                         << "it holds a translucent drawing";
    QTest::newRow("composition mode") << "composition"
                                      << "it holds a drawing with a composition mode";
    QTest::newRow("gradient fill") << "gradient"
                                   << "it holds a fill with a gradient or texture";
    QTest::newRow("letter-spaced text")
        << "spacing"
        << "it holds text in a font with settings the file cannot keep";
    QTest::newRow("perspective") << "perspective"
                                 << "it holds a drawing in perspective";
    QTest::newRow("rotation") << "rotation"
                              << "it holds a rotated or sheared drawing";
    QTest::newRow("uneven scale") << "uneven"
                                  << "it holds a drawing beyond the limits of the file";
    QTest::newRow("a page of another shape") << "shape" << QString();
}

void tst_savedpages::drawingsTheFileCannotKeepAreNotSaved() {
    QFETCH(QString, drawing);
    QFETCH(QString, reason);
    std::vector<PagePicture> pages = drawnPages();
    PagePicture& page = pages[1];
    page.picture = QPicture();
    {
        QPainter painter(&page.picture);
        painter.fillRect(QRect(0, 0, 50, 50), Qt::black);
        const QRect area(10, 10, 40, 30);
        if (drawing == QLatin1String("image")) {
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::red);
            painter.drawImage(area, image);
        } else if (drawing == QLatin1String("pixmap")) {
            QPixmap pixmap(4, 4);
            pixmap.fill(Qt::red);
            painter.drawPixmap(area, pixmap);
        } else if (drawing == QLatin1String("polygon")) {
            const QPoint corners[] = {{0, 0}, {10, 0}, {5, 8}};
            painter.drawPolygon(corners, 3);
        } else if (drawing == QLatin1String("rounded")) {
            painter.drawRoundedRect(area, 4, 4);
        } else if (drawing == QLatin1String("clip")) {
            painter.setClipRect(area);
            painter.fillRect(QRect(0, 0, 100, 100), Qt::red);
        } else if (drawing == QLatin1String("opacity")) {
            painter.setOpacity(0.5);
            painter.fillRect(area, Qt::red);
        } else if (drawing == QLatin1String("composition")) {
            painter.setCompositionMode(QPainter::CompositionMode_Xor);
            painter.fillRect(area, Qt::red);
        } else if (drawing == QLatin1String("gradient")) {
            painter.fillRect(area, QLinearGradient(0, 0, 10, 10));
        } else if (drawing == QLatin1String("spacing")) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(13);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
            painter.setFont(font);
            painter.drawText(QPoint(10, 20), QStringLiteral("Espaçado"));
        } else if (drawing == QLatin1String("rotation")) {
            painter.rotate(90);
            painter.fillRect(area, Qt::red);
        } else if (drawing == QLatin1String("uneven")) {
            painter.scale(8, 0.5);
            painter.fillRect(area, Qt::red);
        } else if (drawing == QLatin1String("shape")) {
            page.sizePx = QSize(pages[0].sizePx.width() * 9, pages[0].sizePx.height());
        } else if (drawing == QLatin1String("perspective")) {
            QTransform tilted;
            tilted.setMatrix(1, 0, 0.001, 0, 1, 0, 0, 0, 1);
            painter.setTransform(tilted);
            painter.fillRect(area, Qt::red);
        }
    }

    QString error;
    QVERIFY(!SavedPages::encode(pages, &error));
    const QString expected = QStringLiteral("Page 2 cannot be saved") +
                             (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    QVERIFY2(error.startsWith(expected), qPrintable(error));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("refused.QRP"));
    error.clear();
    QVERIFY(!SavedPages::write(file, pages, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(file));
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
    // Small enough for the file's write buffer: the failure comes only as the file is finished.
    QTest::newRow("disk limit reached by a small file") << "small size limit";
}

void tst_savedpages::failedSaveLeavesTheOldFile() {
    QFETCH(QString, how);
    QTemporaryDir dir;
    QString target = dir.filePath(QStringLiteral("old.QRP"));
    const bool small = how == QLatin1String("small size limit");
    std::vector<PagePicture> bigger =
        composedPages(small ? "QuickRep1.xml" : "qPrescricaoMedica.xml");
    QVERIFY(!bigger.empty());
    if (!small)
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
    const bool hasOld = how == QLatin1String("size limit") || small;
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
        const rlim_t limit = small ? 1024 : rlim_t(oldBytes.size() + 4096);
        QVERIFY(SavedPages::encode(bigger, nullptr)->size() > qsizetype(limit));
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = limit;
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
