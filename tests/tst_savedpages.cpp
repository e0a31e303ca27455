// Saved pages: the program's own file of a preview's pages, its budget, and the save and load
// commands.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "LayoutFixtures.h"
#include "PinnedFonts.h"
#include "preview/BigEndianBytes.h"
#include "preview/PreviewCommands.h"
#include "preview/PreviewPageDrawing.h"
#include "preview/SaveLoadDialogs.h"
#include "preview/SavedPageDrawing.h"
#include "preview/SavedPages.h"
#include "preview/TQRPrinter.h"
#include "preview/TQRStandardPreview.h"
#include "report/PageRecorder.h"
#include "report/PageReplay.h"
#include "report/PicturePageDestination.h"
#include "report/ReportComposer.h"

using namespace pagedrawing;

namespace {

constexpr char kReadUnderLimit[] = "PRELARIO_READ_UNDER_ADDRESS_LIMIT";
constexpr rlim_t kAddressLimit = rlim_t(512) << 20;

std::vector<PagePicture> composedPages(const QString& form, double r = 96) {
    auto report = loadStoredReport(form);
    const OutputPaper paper = OutputPaper::of(report->Page.paperSize(), report->Page.orientation());
    PicturePageDestination destination(paper, r);
    if (!composeReport(*report, destination, paper).ok()) return {};
    return std::move(destination.pages());
}

QFont pixelFont(const QString& family, int px) {
    QFont font(family);
    font.setPixelSize(px);
    return font;
}

// Pages with lines, fills and text of several sizes, as no single form has them.
std::vector<PagePicture> drawnPages() {
    std::vector<PagePicture> pages;
    const QList<QSize> sizes = {QSize(816, 1056), QSize(1123, 794), QSize(300, 200)};
    for (qsizetype i = 0; i < sizes.size(); ++i)
        pages.push_back(*PageRecorder::record(sizes[i], 96, [&](QPainter& painter) {
            painter.fillRect(QRect(10, 10, 100, 50), Qt::black);
            QPen dotted(Qt::black, 1, Qt::DotLine);
            dotted.setCosmetic(true);
            painter.setPen(dotted);
            painter.drawLine(0, 100 + int(i), sizes[i].width(), 100 + int(i));
            painter.setFont(pixelFont(QStringLiteral("DejaVu Sans"), 13 + int(i) * 5));
            painter.drawText(20, 150, QStringLiteral("Página %1 — Evolução").arg(i + 1));
        }));
    return pages;
}

// One page with every kind of drawing and setting the page picture keeps, the way the page
// drawing and Qt's own text decorations make them.
std::vector<PagePicture> everyKeptDrawing() {
    QString error;
    const auto page = PageRecorder::record(
        QSize(600, 400), 96,
        [](QPainter& painter) {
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
            QPen ring(Qt::darkGreen, 1);
            ring.setCosmetic(true);
            ring.setStyle(Qt::DotLine);
            painter.setPen(ring);
            painter.drawEllipse(QRect(320, 10, 119, 79));

            QPen thick(Qt::blue, 5.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(thick);
            painter.drawLine(QPointF(20.25, 110.5), QPointF(280.75, 150.25));
            QPen wide(Qt::darkCyan, 3);
            wide.setCosmetic(true);
            painter.setPen(wide);
            painter.drawLine(QPoint(20, 170), QPoint(280, 170));

            QPen dashed(Qt::black, 0, Qt::DashLine);
            painter.setPen(dashed);
            painter.drawLine(QPoint(320, 120), QPoint(580, 120));
            painter.setBackgroundMode(Qt::OpaqueMode);
            painter.setBackground(QColor(255, 255, 0));
            painter.fillRect(QRect(320, 130, 100, 40), QBrush(Qt::black, Qt::Dense5Pattern));
            painter.setFont(pixelFont(QStringLiteral("DejaVu Sans"), 13));
            painter.drawText(QPoint(440, 150), QStringLiteral("Fundo"));
            painter.setBackgroundMode(Qt::TransparentMode);

            QFont marked = pixelFont(QStringLiteral("DejaVu Serif"), 17);
            marked.setBold(true);
            marked.setItalic(true);
            marked.setUnderline(true);
            marked.setHintingPreference(QFont::PreferFullHinting);
            marked.setKerning(false);
            painter.setFont(marked);
            painter.setPen(Qt::darkRed);
            painter.drawText(QPoint(20, 200), QStringLiteral("Prescrição médica"));
            QFont struck = pixelFont(QStringLiteral("DejaVu Sans"), 15);
            struck.setStrikeOut(true);
            painter.setFont(struck);
            painter.drawText(QPoint(20, 240), QStringLiteral("Observação: 2 × ao dia"));

            painter.save();
            painter.translate(320, 200);
            painter.scale(1.5, 1.25);
            painter.fillRect(QRect(0, 0, 40, 20), Qt::black);
            QPen scaled(Qt::black, 2);
            painter.setPen(scaled);
            painter.drawLine(QPointF(50, 16), QPointF(150, 16));
            painter.restore();
            painter.translate(0, 10);
            painter.drawText(QPoint(320, 260), QStringLiteral("Deslocado"));
        },
        &error);
    if (!page) qFatal("the page was not recorded: %s", qPrintable(error));
    return {*page};
}

QImage render(const PagePicture& page) {
    QImage image(page.sizePx, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(qRound(page.dpi / 0.0254));
    image.setDotsPerMeterY(qRound(page.dpi / 0.0254));
    QPainter painter(&image);
    replay(painter, *page.drawing);
    painter.end();
    return image;
}

// ---- files by hand, to make damaged, hostile and oversized ones ----

const QByteArray kMagic("\x89PTQRP\r\n", 8);

// A file of any version around a body.
QByteArray assemble(const QByteArray& body, quint32 version = SavedPages::kFormatVersion) {
    QByteArray file = kMagic;
    BigEndianWriter out(file);
    out.put(version);
    out.put(quint64(body.size()));
    file.append(body);
    file.append(QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    return file;
}

struct PageRecord {
    qint32 width = 816;
    qint32 height = 1056;
    double dpi = 96;
    QByteArray drawing;
};

QByteArray body(quint32 count, const QList<PageRecord>& pages) {
    QByteArray bytes;
    BigEndianWriter out(bytes);
    out.put(count);
    for (const PageRecord& page : pages) {
        out.put(page.width);
        out.put(page.height);
        out.put(page.dpi);
        bytes.append(page.drawing);
    }
    return bytes;
}

QByteArray bytesOf(const std::function<void(BigEndianWriter&)>& write) {
    QByteArray bytes;
    BigEndianWriter out(bytes);
    write(out);
    return bytes;
}

void putUnits(BigEndianWriter& out, const QString& text, std::optional<quint16> statedLength) {
    out.put(statedLength.value_or(quint16(text.size())));
    for (QChar c : text) out.put(c.unicode());
}

// A pen as its table holds it.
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
        return bytesOf([&](BigEndianWriter& out) {
            for (quint16 c : rgba) out.put(c);
            out.put(style);
            out.put(width);
            out.put(cosmetic);
            out.put(cap);
            out.put(join);
            out.put(miterLimit);
            out.put(dashOffset);
            out.put(statedDashes.value_or(quint8(dashes.size())));
            for (double run : dashes) out.put(run);
        });
    }
};

QByteArray brushEntry(quint8 style) {
    return bytesOf([&](BigEndianWriter& out) {
        for (quint16 c : {quint16(0), quint16(0), quint16(0x8000), quint16(0xFFFF)}) out.put(c);
        out.put(style);
    });
}

struct FontFields {
    QString family = QStringLiteral("DejaVu Sans");
    std::optional<quint16> statedLength;
    quint16 pixelSize = 13;
    quint16 weight = 400;
    quint8 style = 0;
    quint8 hinting = 3;  // full
    quint8 kerning = 0;
    quint16 strategy = 1;
    QByteArray bytes() const {
        return bytesOf([&](BigEndianWriter& out) {
            putUnits(out, family, statedLength);
            out.put(pixelSize);
            out.put(weight);
            out.put(style);
            out.put(hinting);
            out.put(kerning);
            out.put(strategy);
        });
    }
};

QByteArray transformEntry(double m11, double m22, double dx, double dy) {
    return bytesOf([&](BigEndianWriter& out) {
        for (double v : {m11, m22, dx, dy}) out.put(v);
    });
}

QByteArray backgroundEntry(quint8 mode) {
    return bytesOf([&](BigEndianWriter& out) {
        out.put(mode);
        for (quint16 c : {quint16(0xFFFF), quint16(0xFFFF), quint16(0), quint16(0xFFFF)})
            out.put(c);
        out.put(quint8(1));
    });
}

QByteArray settingOp(OpKind kind, quint16 row) {
    return bytesOf([&](BigEndianWriter& out) {
        out.put(quint8(kind));
        out.put(row);
    });
}

QByteArray hintsOp(quint8 hints) {
    return bytesOf([&](BigEndianWriter& out) {
        out.put(quint8(OpKind::Hints));
        out.put(hints);
    });
}

// A rectangle, an ellipse or a line (or an unknown kind): four numbers.
QByteArray shapeOp(quint8 kind, float a, float b, float c, float d) {
    return bytesOf([&](BigEndianWriter& out) {
        out.put(kind);
        for (float v : {a, b, c, d}) out.put(v);
    });
}

struct TextFields {
    float x = 20;
    float y = 150;
    QString text = QStringLiteral("Página 1 — Evolução");
    std::optional<quint16> statedLength;
    QByteArray bytes() const {
        return bytesOf([&](BigEndianWriter& out) {
            out.put(quint8(OpKind::Text));
            out.put(x);
            out.put(y);
            putUnits(out, text, statedLength);
        });
    }
};

// A page's drawing: its tables (pens, brushes, fonts, transforms, backgrounds), then its ops.
struct DrawingBytes {
    QList<QByteArray> tables[5];
    std::optional<quint16> statedRows[5];
    QList<QByteArray> ops;
    std::optional<quint32> statedOps;
    QByteArray bytes() const {
        QByteArray bytes = bytesOf(
            [&](BigEndianWriter& out) { out.put(statedOps.value_or(quint32(ops.size()))); });
        for (int t = 0; t < 5; ++t) {
            bytes += bytesOf([&](BigEndianWriter& out) {
                out.put(statedRows[t].value_or(quint16(tables[t].size())));
            });
            for (const QByteArray& entry : tables[t]) bytes += entry;
        }
        for (const QByteArray& op : ops) bytes += op;
        return bytes;
    }
};
enum Table { kPens, kBrushes, kFonts, kTransforms, kBackgrounds };

// A good page drawing: a pattern-filled framed box, a dotted line, an ellipse and a text.
DrawingBytes goodDrawing() {
    PenFields dotted;
    dotted.style = 6;  // custom dashes
    dotted.dashes = {1, 1};
    DrawingBytes d;
    d.tables[kPens] = {PenFields{}.bytes(), dotted.bytes()};
    d.tables[kBrushes] = {brushEntry(9)};  // horizontal lines
    d.tables[kFonts] = {FontFields{}.bytes()};
    d.ops = {hintsOp(0),
             settingOp(OpKind::Pen, 0),
             settingOp(OpKind::Brush, 0),
             shapeOp(7, 10, 10, 200, 100),
             settingOp(OpKind::Pen, 1),
             shapeOp(9, 0, 120, 816, 120),
             shapeOp(8, 300, 10, 100, 60),
             settingOp(OpKind::Font, 0),
             TextFields{}.bytes()};
    return d;
}
constexpr qsizetype kRectOp = 3, kLineOp = 5, kEllipseOp = 6, kTextOp = 8;

DrawingBytes withOp(qsizetype at, const QByteArray& op) {
    DrawingBytes d = goodDrawing();
    d.ops[at] = op;
    return d;
}

DrawingBytes withEntry(Table table, qsizetype at, const QByteArray& entry) {
    DrawingBytes d = goodDrawing();
    d.tables[table][at] = entry;
    return d;
}

// The whole file of one page with this drawing.
QByteArray onePageFile(const QByteArray& pageDrawing) {
    return assemble(body(1, {PageRecord{816, 1056, 96, pageDrawing}}));
}

// ---- pages at and beyond the budget, in the program's own primitives ----

Pen cosmeticPen() {
    Pen pen;
    pen.cosmetic = true;
    return pen;
}

Font dejaVu(int px = 13, const QString& family = QStringLiteral("DejaVu Sans")) {
    Font font;
    font.family = family;
    font.pixelSize = px;
    return font;
}

Brush solid() { return Brush{QRgba64::fromRgba(0, 0, 0, 255), Qt::SolidPattern}; }

// The file of these drawings on Letter pages, whatever the budget says of them.
QByteArray fileOf(const std::vector<PageDrawing>& pages) {
    QByteArray bytes;
    BigEndianWriter out(bytes);
    out.put(quint32(pages.size()));
    for (const PageDrawing& page : pages) {
        out.put(qint32(816));
        out.put(qint32(1056));
        out.put(96.0);
        savedpagedrawing::write(out, page);
    }
    return SavedPages::fileOf(bytes);
}

// ops small rectangles spread over the page, none over another.
PageDrawing smallRects(int ops) {
    PageDrawing d;
    d.setPen(cosmeticPen());
    d.setBrush(solid());
    for (int i = 2; i < ops; ++i) d.addRect(QRectF(4 + (i % 200) * 4, 4 + (i / 200) * 4, 2, 2));
    return d;
}

// chars characters of text in one font, in lines one under another, of glyphs cycling through
// `glyphs` different characters.
PageDrawing text(int chars, int glyphs = 26, int fonts = 1) {
    PageDrawing d;
    d.setPen(cosmeticPen());
    for (int done = 0, line = 0; done < chars; ++line) {
        const int n = std::min(chars - done, 100);
        QString units;
        for (int k = 0; k < n; ++k, ++done) units += QChar(char16_t(0x4E00 + done % glyphs));
        d.setFont(dejaVu(8 + line % fonts));
        d.addText(QPointF(10, 20 + line * 20), units);
    }
    return d;
}

// Fonts of different families, one text each.
PageDrawing families(int count, int from = 0) {
    PageDrawing d;
    d.setPen(cosmeticPen());
    for (int i = 0; i < count; ++i) {
        d.setFont(dejaVu(13, QStringLiteral("Family %1").arg(from + i)));
        d.addText(QPointF(10, 20 + i * 20), u"a");
    }
    return d;
}

// Pens of different colours, each drawing one short line.
PageDrawing pens(int count) {
    PageDrawing d;
    for (int i = 0; i < count; ++i) {
        Pen pen = cosmeticPen();
        pen.color = QRgba64::fromRgba(quint8(i), quint8(i >> 8), 0, 255);
        d.setPen(pen);
        d.addLine(QLineF(10, 10 + i * 3, 30, 10 + i * 3));
    }
    return d;
}

// Whole-page fills over one another, as costly as count solid fills.
PageDrawing stackedFills(int count) {
    PageDrawing d;
    Pen none;
    none.style = Qt::NoPen;
    d.setPen(none);
    d.setBrush(solid());
    for (int i = 0; i < count; ++i) d.addRect(QRectF(0, 0, 816, 1056));
    return d;
}

// The old reader's table, in this format: one-character texts under a family name of 256
// characters; with distinct CJK characters when cjk.
PageDrawing oneCharacterTexts(bool cjk) {
    PageDrawing d;
    d.setPen(cosmeticPen());
    d.setFont(dejaVu(13, QString(256, QLatin1Char('F'))));
    for (int i = 0; i < 199998; ++i) {
        const QChar c = cjk ? QChar(char16_t(0x4E00 + i % 20000)) : QLatin1Char('x');
        d.addText(QPointF(10 + (i % 700), 20 + (i / 700) % 1000), QStringView(&c, 1));
    }
    return d;
}

// Sets the address-space limit of this process, as `ulimit -v` does, and reads the files given.
// Runs in a process of its own, before the test's application exists: the limit then holds
// for everything the program does. Exit status: 0 when every file read, 1 when one did not,
// 2 when the limit could not be set.
[[noreturn]] void readUnderAddressLimit(const QByteArray& files) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    rlim_t wanted = kAddressLimit;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers reserve terabytes of address space up front: the limit is what reading
    // may take on top of that.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) std::_Exit(2);
    wanted += statm.readAll().split(' ').value(0).toULongLong() * rlim_t(sysconf(_SC_PAGESIZE));
#endif
    limit.rlim_cur = std::min(limit.rlim_max, wanted);
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    int argc = 1;
    char name[] = "tst_savedpages";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    for (const QByteArray& file : files.split('\n')) {
        QString error;
        const auto pages = SavedPages::read(QString::fromLocal8Bit(file), &error);
        if (!pages || pages->size() != 1) {
            std::fprintf(stderr, "%s: %s\n", file.constData(), qPrintable(error));
            std::_Exit(1);
        }
        // What was read draws too: as a thumbnail, and its top left corner at 200 %, where
        // text is larger than Qt's glyph cache keeps.
        QImage thumbnail(120, 160, QImage::Format_RGB32);
        QPainter painter(&thumbnail);
        drawPreviewPage(painter, pages->front(), thumbnail.size());
        painter.end();
        QImage corner(256, 256, QImage::Format_RGB32);
        painter.begin(&corner);
        painter.setClipRect(corner.rect());
        drawPreviewPage(painter, pages->front(), pages->front().sizePx * 2);
        painter.end();
    }
    std::_Exit(0);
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

// How this test program ended when run as a child that reads and draws the files under the
// address-space limit (readUnderAddressLimit).
struct ChildRead {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
};

ChildRead readInChildUnderAddressLimit(const QStringList& files) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kReadUnderLimit), files.join(QLatin1Char('\n')));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    ChildRead read;
    read.finished = child.waitForFinished(60000);
    read.status = child.exitStatus();
    read.code = child.exitCode();
    return read;
}

QString writtenFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString file = dir.filePath(name);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return {};
    return file;
}

}  // namespace

class tst_savedpages : public QObject {
    Q_OBJECT

public:
    static void initMain() {
        if (qEnvironmentVariableIsSet(kReadUnderLimit))
            readUnderAddressLimit(qgetenv(kReadUnderLimit));
    }

private slots:
    void initTestCase() { REQUIRE_PINNED_FONTS(); }
    void cleanup();

    void saveThenLoadGivesIdenticalPages_data();
    void saveThenLoadGivesIdenticalPages();
    void damagedOrHostileFilesAreRefused_data();
    void damagedOrHostileFilesAreRefused();
    void damagedPageDrawingsAreRefused_data();
    void damagedPageDrawingsAreRefused();
    void filesBeyondTheBudgetAreRefused_data();
    void filesBeyondTheBudgetAreRefused();
    void filesAtTheBudgetLoad_data();
    void filesAtTheBudgetLoad();
    void olderFormatsAreNamed_data();
    void olderFormatsAreNamed();
    void programSavesReadUnderAnAddressSpaceLimit();
    void charactersNoFontHasDrawUnderAnAddressSpaceLimit();
    void readTakesWhatTheSizeSaysAndNoMore();
    void fuzzerFindingsReadSafely_data();
    void fuzzerFindingsReadSafely();
    void fuzzSeedsAreFilesOfThisFormat_data();
    void fuzzSeedsAreFilesOfThisFormat();
    void pagesBeyondTheBudgetAreNotSaved_data();
    void pagesBeyondTheBudgetAreNotSaved();
    void unreadableFilesAreRefused();
    void failedSaveLeavesTheOldFile_data();
    void failedSaveLeavesTheOldFile();
    void paperOfTheFirstPage_data();
    void paperOfTheFirstPage();

    void dialogTexts();
    void loadOfAMissingFileSaysSo();
    void refusedLoadKeepsThePagesShown_data();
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
    QTest::newRow("every kind of drawing the page keeps") << "every kept drawing" << 96.0;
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
        QVERIFY(*(*loaded)[i].drawing == *pages[i].drawing);
        const QImage before = render(pages[i]);
        const QImage after = render((*loaded)[i]);
        QImage blank(before.size(), before.format());
        blank.fill(Qt::white);
        QVERIFY(before != blank);  // there is something to compare
        QCOMPARE(after, before);
    }
}

void tst_savedpages::damagedOrHostileFilesAreRefused_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message");

    const std::vector<PagePicture> pages = drawnPages();
    const auto good = SavedPages::encode(pages, nullptr);
    QVERIFY(good);
    const QByteArray valid = *good;
    QVERIFY(SavedPages::decode(valid, nullptr));  // the fixtures below start from a good file
    const PageRecord page{816, 1056, 96, goodDrawing().bytes()};
    QVERIFY(SavedPages::decode(assemble(body(1, {page})), nullptr));  // and so does its page

    QByteArray badMagic = valid;
    badMagic[1] = 'X';
    QByteArray flippedChecksum = valid;
    flippedChecksum[flippedChecksum.size() - 3] =
        char(flippedChecksum.at(flippedChecksum.size() - 3) ^ 0x01);
    QByteArray flippedBody = valid;
    flippedBody[valid.size() / 2] = char(flippedBody.at(valid.size() / 2) ^ 0x40);
    PageRecord scrambled = page;
    for (qsizetype i = 16; i < scrambled.drawing.size(); i += 3) scrambled.drawing[i] = char(0x5A);
    PageRecord cut = page;
    cut.drawing.chop(7);

    const QString notSaved = QStringLiteral("The file is not a saved report");
    const QString incomplete = QStringLiteral("The saved report is incomplete");
    const QString damaged = QStringLiteral("The saved report is damaged");
    const QString pageDamaged = QStringLiteral("Page 1 of the saved report is damaged");
    const QString pageCount = QStringLiteral("The saved report holds an invalid page count (%1)");
    QTest::newRow("empty file") << QByteArray() << notSaved;
    QTest::newRow("not a saved report") << QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") << notSaved;
    QTest::newRow("bad magic") << badMagic << notSaved;
    QTest::newRow("unknown version")
        << assemble(body(1, {page}), SavedPages::kFormatVersion + 1)
        << QStringLiteral("The saved report has a format this program cannot read (version 4)");
    QTest::newRow("header only") << valid.left(20) << incomplete;
    QTest::newRow("truncated body") << valid.left(valid.size() / 2) << incomplete;
    QTest::newRow("truncated checksum") << valid.left(valid.size() - 5) << incomplete;
    QTest::newRow("bytes after the checksum") << valid + QByteArray(10, '\0') << damaged;
    QTest::newRow("flipped checksum byte") << flippedChecksum << damaged;
    QTest::newRow("flipped body byte") << flippedBody << damaged;
    QTest::newRow("no pages") << assemble(body(0, {})) << pageCount.arg(0);
    QTest::newRow("more pages stated than held")
        << assemble(body(3, {page})) << QStringLiteral("Page 2 of the saved report is damaged");
    QTest::newRow("fewer pages stated than held") << assemble(body(1, {page, page})) << damaged;
    QTest::newRow("second page of another shape")
        << assemble(body(2, {page, PageRecord{8000, 1000, 96, page.drawing}}))
        << QStringLiteral("Page 2 of the saved report is damaged");
    QTest::newRow("third page of another shape")
        << assemble(body(3, {page, page, PageRecord{100, 1200, 96, page.drawing}}))
        << QStringLiteral("Page 3 of the saved report is damaged");
    QTest::newRow("page 0 px wide")
        << assemble(body(1, {PageRecord{0, 1056, 96, page.drawing}})) << pageDamaged;
    QTest::newRow("negative page height")
        << assemble(body(1, {PageRecord{816, -5, 96, page.drawing}})) << pageDamaged;
    QTest::newRow("huge page size")
        << assemble(body(1, {PageRecord{1 << 30, 1 << 30, 96, page.drawing}})) << pageDamaged;
    // 4000 pixels at 1 per inch: a sheet of about 100 m.
    QTest::newRow("paper longer than ten metres")
        << assemble(body(1, {PageRecord{400, 4000, 1, page.drawing}})) << pageDamaged;
    QTest::newRow("resolution not a number")
        << assemble(body(1, {PageRecord{816, 1056, qQNaN(), page.drawing}})) << pageDamaged;
    QTest::newRow("resolution 0") << assemble(body(1, {PageRecord{816, 1056, 0, page.drawing}}))
                                  << pageDamaged;
    QTest::newRow("drawing cut short") << assemble(body(1, {cut})) << pageDamaged;
    QTest::newRow("empty drawing")
        << assemble(body(1, {PageRecord{816, 1056, 96, {}}})) << pageDamaged;
    QTest::newRow("valid checksum, scrambled drawing")
        << assemble(body(1, {scrambled})) << pageDamaged;
}

void tst_savedpages::damagedOrHostileFilesAreRefused() {
    QFETCH(QByteArray, data);
    QFETCH(QString, message);
    QString error;
    QVERIFY(!SavedPages::decode(data, &error));
    QCOMPARE(error, message);

    // Read from a file, the same.
    QTemporaryDir dir;
    const QString file = writtenFile(dir, QStringLiteral("damaged.QRP"), data);
    QVERIFY(!file.isEmpty());
    error.clear();
    QVERIFY(!SavedPages::read(file, &error));
    QCOMPARE(error, message);
}

void tst_savedpages::damagedPageDrawingsAreRefused_data() {
    QTest::addColumn<QByteArray>("pageDrawing");
    QTest::addColumn<QString>("message");  // empty: the page is damaged

    // The good drawing these start from loads and draws something.
    QString error;
    const auto good = SavedPages::decode(onePageFile(goodDrawing().bytes()), &error);
    QVERIFY2(good, qPrintable(error));
    QVERIFY(render(good->front()).pixel(100, 10) == qRgb(0, 0, 0));

    const double nan = qQNaN();
    const double inf = qInf();
    auto pen = [](auto change) {
        PenFields fields;
        change(fields);
        return withEntry(kPens, 0, fields.bytes());
    };
    auto dotted = [](auto change) {
        PenFields fields;
        fields.style = 6;
        fields.dashes = {1, 1};
        change(fields);
        return withEntry(kPens, 1, fields.bytes());
    };
    auto font = [](auto change) {
        FontFields fields;
        change(fields);
        return withEntry(kFonts, 0, fields.bytes());
    };
    auto text = [](auto change) {
        TextFields fields;
        change(fields);
        return withOp(kTextOp, fields.bytes());
    };
    auto stated = [](std::optional<quint32> ops) {
        DrawingBytes d = goodDrawing();
        d.statedOps = ops;
        return d;
    };
    DrawingBytes truncated = goodDrawing();
    truncated.ops.last().chop(3);
    DrawingBytes noPenFirst = goodDrawing();
    noPenFirst.ops.remove(1);  // the rectangle comes before any pen
    DrawingBytes noBrush = goodDrawing();
    noBrush.ops.remove(2);
    DrawingBytes noFont = goodDrawing();
    noFont.ops.remove(7);
    DrawingBytes transformed = goodDrawing();
    transformed.tables[kTransforms] = {transformEntry(1, 1, 0, 0)};
    transformed.ops.insert(1, settingOp(OpKind::Transform, 0));
    QVERIFY(SavedPages::decode(onePageFile(transformed.bytes()), nullptr));
    const auto transform = [&](double m11, double m22, double dx, double dy) {
        DrawingBytes d = transformed;
        d.tables[kTransforms][0] = transformEntry(m11, m22, dx, dy);
        return d;
    };
    DrawingBytes background = goodDrawing();
    background.tables[kBackgrounds] = {backgroundEntry(1)};
    background.ops.insert(1, settingOp(OpKind::Background, 0));
    QVERIFY(SavedPages::decode(onePageFile(background.bytes()), nullptr));
    DrawingBytes badBackground = background;
    badBackground.tables[kBackgrounds][0] = backgroundEntry(2);
    DrawingBytes pensBeyondBytes = goodDrawing();
    pensBeyondBytes.statedRows[kPens] = 200;
    DrawingBytes tooManyPens = goodDrawing();
    tooManyPens.statedRows[kPens] = SavedPages::kMaxPageSettings + 1;

    const QString damaged = QStringLiteral("The saved report is damaged");
    const auto row = [](const char* name, const DrawingBytes& d, const QString& message = {}) {
        QTest::newRow(name) << d.bytes() << message;
    };
    QTest::newRow("no op count") << QByteArray("\0\0", 2) << QString();
    row("op count beyond the bytes", stated(1500));
    row("fewer ops stated than held", stated(quint32(goodDrawing().ops.size() - 1)), damaged);
    row("last op cut short", truncated);
    row("unknown op kind 0", withOp(kRectOp, shapeOp(0, 1, 2, 3, 4)));
    row("unknown op kind 11", withOp(kRectOp, shapeOp(11, 1, 2, 3, 4)));
    row("unknown op kind 255", withOp(kRectOp, shapeOp(255, 1, 2, 3, 4)));
    row("a pen row beyond its table", withOp(1, settingOp(OpKind::Pen, 2)));
    row("a font row beyond its table", withOp(7, settingOp(OpKind::Font, 1)));
    row("a transform with no table", withOp(1, settingOp(OpKind::Transform, 0)));
    row("a rectangle before any pen", noPenFirst);
    row("a rectangle before any brush", noBrush);
    row("a text before any font", noFont);
    row("more pens stated than the bytes hold", pensBeyondBytes);
    row("more pens than a page may have", tooManyPens,
        QStringLiteral("Page 1 of the saved report holds too many drawing settings of one kind "
                       "(more than 256)"));

    row("pen style beyond custom dashes", pen([](auto& f) { f.style = 7; }));
    row("pen cap style 3", pen([](auto& f) { f.cap = 3; }));
    row("pen join style 4", pen([](auto& f) { f.join = 4; }));
    row("pen cosmetic flag 2", pen([](auto& f) { f.cosmetic = 2; }));
    row("pen width negative", pen([](auto& f) { f.width = -1; }));
    row("pen width infinite", pen([&](auto& f) { f.width = inf; }));
    row("pen width over the limit", pen([](auto& f) {
            f.cosmetic = 0;
            f.width = kMaxPenWidth * 2;
        }));
    row("cosmetic pen 5 px wide", pen([](auto& f) { f.width = 5; }));
    row("dotted pen that scales", dotted([](auto& f) { f.cosmetic = 0; }));
    row("dotted pen 2 px wide", dotted([](auto& f) { f.width = 2; }));
    row("pen miter limit not a number", pen([&](auto& f) { f.miterLimit = nan; }));
    row("pen dash offset not a number", dotted([&](auto& f) { f.dashOffset = nan; }));
    row("dashes on a solid pen", pen([](auto& f) { f.dashes = {2, 2}; }));
    row("custom dashes without runs", dotted([](auto& f) { f.dashes = {}; }));
    row("odd number of dash runs", dotted([](auto& f) { f.dashes = {1, 1, 1}; }));
    row("34 dash runs", dotted([](auto& f) { f.dashes = QList<double>(34, 1.0); }));
    row("dash count beyond the bytes", dotted([](auto& f) { f.statedDashes = 32; }));
    row("dash run shorter than the pen is wide", dotted([](auto& f) { f.dashes = {0.5, 1}; }));
    row("dash run 0", dotted([](auto& f) { f.dashes = {0, 1}; }));
    row("dash run not a number", dotted([&](auto& f) { f.dashes = {nan, 1}; }));
    row("dash run over the limit", dotted([](auto& f) { f.dashes = {1, 1e9}; }));

    row("gradient brush style", withEntry(kBrushes, 0, brushEntry(15)));
    row("texture brush style", withEntry(kBrushes, 0, brushEntry(24)));

    row("family over the limit",
        font([](auto& f) { f.family = QString(kMaxFamilyChars + 1, 'F'); }));
    row("family length beyond the bytes", font([](auto& f) { f.statedLength = 2000; }));
    row("family length 0xFFFF", font([](auto& f) { f.statedLength = 0xFFFF; }));
    row("font pixel size 0", font([](auto& f) { f.pixelSize = 0; }));
    row("font pixel size over the limit", font([](auto& f) { f.pixelSize = kMaxFontPx + 1; }));
    row("font weight 0", font([](auto& f) { f.weight = 0; }));
    row("font weight 1001", font([](auto& f) { f.weight = 1001; }));
    row("font style 3", font([](auto& f) { f.style = 3; }));
    row("font hinting 4", font([](auto& f) { f.hinting = 4; }));
    row("font kerning flag 2", font([](auto& f) { f.kerning = 2; }));
    row("unknown style strategy flag", font([](auto& f) { f.strategy = 0x0200; }));

    row("text over the limit", text([](auto& f) { f.text = QString(kMaxTextChars + 1, 'x'); }));
    row("text length beyond the bytes", text([](auto& f) { f.statedLength = 4000; }));
    row("text length 0xFFFF", text([](auto& f) { f.statedLength = 0xFFFF; }));
    row("empty text", text([](auto& f) { f.text.clear(); }));
    row("text baseline not a number", text([&](auto& f) { f.y = float(nan); }));
    row("text baseline far off the page", text([](auto& f) { f.x = -1e12f; }));

    row("rectangle at infinity", withOp(kRectOp, shapeOp(7, float(inf), 0, 10, 10)));
    row("rectangle width not a number", withOp(kRectOp, shapeOp(7, 0, 0, float(nan), 10)));
    row("rectangle over the limit", withOp(kRectOp, shapeOp(7, 0, 0, 1e7f, 10)));
    row("line end not a number", withOp(kLineOp, shapeOp(9, 0, 0, 10, float(nan))));
    row("line end far off the page", withOp(kLineOp, shapeOp(9, 0, 0, 1e30f, 0)));
    row("ellipse height infinite", withOp(kEllipseOp, shapeOp(8, 0, 0, 10, float(-inf))));

    row("transform not a number", transform(1, 1, nan, 0));
    row("transform scale over the limit", transform(1e300, 1e300, 0, 0));
    row("transform scale 0", transform(0, 1, 0, 0));
    row("transform scale far from even", transform(8, 0.125, 0, 0));
    row("translation over the limit", transform(1, 1, 0, 2e6));
    row("background mode 2", badBackground);
    row("antialiasing", withOp(0, hintsOp(QPainter::Antialiasing)));
    row("unknown render hint", withOp(0, hintsOp(0x10)));
}

void tst_savedpages::damagedPageDrawingsAreRefused() {
    QFETCH(QByteArray, pageDrawing);
    QFETCH(QString, message);
    QString error;
    QVERIFY(!SavedPages::decode(onePageFile(pageDrawing), &error));
    QCOMPARE(error,
             message.isEmpty() ? QStringLiteral("Page 1 of the saved report is damaged") : message);
}

void tst_savedpages::filesBeyondTheBudgetAreRefused_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    const auto ofPage = [](int page, const char* what, qint64 limit) {
        return QStringLiteral("Page %1 of the saved report holds too many %2 (more than %3)")
            .arg(page)
            .arg(QLatin1String(what))
            .arg(limit);
    };
    const auto ofFile = [](const char* what, qint64 limit) {
        return QStringLiteral("The saved report holds too many %1 (more than %2)")
            .arg(QLatin1String(what))
            .arg(limit);
    };

    // The files that froze the old reader, as this format holds them.
    const PageDrawing latin = oneCharacterTexts(false);
    const QString stepsOfPage1 = ofPage(1, "drawing steps", SavedPages::kMaxPageOps);
    QTest::newRow("one page of 199,998 one-character texts under a 256-character family")
        << fileOf({latin}) << stepsOfPage1;
    QTest::newRow("the same with distinct CJK characters")
        << fileOf({oneCharacterTexts(true)}) << stepsOfPage1;
    QTest::newRow("ten such pages") << fileOf(std::vector<PageDrawing>(10, latin))
                                    << QStringLiteral("The file is too large to be a saved report");
    QTest::newRow("20,000 distinct font family names") << fileOf({families(20000)}) << stepsOfPage1;

    // Each limit, just passed.
    QTest::newRow("more pages than a file may hold")
        << fileOf(std::vector<PageDrawing>(SavedPages::kMaxPages + 1, smallRects(3)))
        << ofFile("pages", SavedPages::kMaxPages);
    QTest::newRow("more drawing steps than a page may hold")
        << fileOf({smallRects(SavedPages::kMaxPageOps + 1)}) << stepsOfPage1;
    const int fullPages = int(SavedPages::kMaxOps / SavedPages::kMaxPageOps);
    QTest::newRow("more drawing steps than a file may hold")
        << fileOf(std::vector<PageDrawing>(fullPages + 1, smallRects(SavedPages::kMaxPageOps)))
        << ofFile("drawing steps", SavedPages::kMaxOps);
    QTest::newRow("more text than a page may hold")
        << fileOf({text(SavedPages::kMaxPageTextChars + 1)})
        << ofPage(1, "characters of text", SavedPages::kMaxPageTextChars);
    const int textPages = int(SavedPages::kMaxTextChars / SavedPages::kMaxPageTextChars);
    QTest::newRow("more text than a file may hold")
        << fileOf(std::vector<PageDrawing>(textPages + 1, text(SavedPages::kMaxPageTextChars)))
        << ofFile("characters of text", SavedPages::kMaxTextChars);
    QTest::newRow("more fonts than a page may name")
        << fileOf({families(SavedPages::kMaxFonts + 1)}) << ofFile("fonts", SavedPages::kMaxFonts);
    std::vector<PageDrawing> fontPages;
    for (int i = 0; i <= SavedPages::kMaxFonts; ++i) fontPages.push_back(families(1, i));
    QTest::newRow("more fonts than a file may name, one a page")
        << fileOf(fontPages) << ofFile("fonts", SavedPages::kMaxFonts);
    QTest::newRow("more pens than a page may have")
        << fileOf({pens(SavedPages::kMaxPageSettings + 1)})
        << ofPage(1, "drawing settings of one kind", SavedPages::kMaxPageSettings);
    const int settingPages = int(SavedPages::kMaxSettings / SavedPages::kMaxPageSettings);
    QTest::newRow("more settings than a file may have")
        << fileOf(std::vector<PageDrawing>(settingPages + 1, pens(SavedPages::kMaxPageSettings)))
        << ofFile("drawing settings", SavedPages::kMaxSettings);
    QTest::newRow("more different characters than a page may have")
        << fileOf({text(SavedPages::kMaxPageGlyphs + 1, SavedPages::kMaxPageGlyphs + 1)})
        << ofPage(1, "different characters", SavedPages::kMaxPageGlyphs);
    // Half as many characters as a page may have different ones, in each of two fonts.
    PageDrawing twoFonts;
    twoFonts.setPen(cosmeticPen());
    QString half;
    for (int i = 0; i <= SavedPages::kMaxPageGlyphs / 2; ++i) half += QChar(char16_t(0x4E00 + i));
    for (int px : {12, 14}) {
        twoFonts.setFont(dejaVu(px));
        twoFonts.addText(QPointF(10, 10 + px * 10), half);
    }
    QTest::newRow("the same characters in two fonts")
        << fileOf({twoFonts}) << ofPage(1, "different characters", SavedPages::kMaxPageGlyphs);
    QTest::newRow("fills over one another beyond the limit")
        << fileOf({stackedFills(SavedPages::kMaxPageOverlap + 1)})
        << ofPage(1, "drawings over one another", SavedPages::kMaxPageOverlap);
    PageDrawing stackedTexts;
    stackedTexts.setPen(cosmeticPen());
    stackedTexts.setFont(dejaVu());
    for (int i = 0; i <= SavedPages::kMaxPageOverlap / kTextCost; ++i)
        stackedTexts.addText(QPointF(10 + i, 20), u"Prescrição");
    QTest::newRow("texts over one another beyond the limit")
        << fileOf({stackedTexts})
        << ofPage(1, "drawings over one another", SavedPages::kMaxPageOverlap);
    std::vector<PageDrawing> laterPage(3, smallRects(10));
    laterPage[2] = stackedFills(SavedPages::kMaxPageOverlap + 1);
    QTest::newRow("the third page beyond the limit")
        << fileOf(laterPage) << ofPage(3, "drawings over one another", SavedPages::kMaxPageOverlap);
}

void tst_savedpages::filesBeyondTheBudgetAreRefused() {
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString name = writtenFile(dir, QStringLiteral("beyond.QRP"), file);
    QVERIFY(!name.isEmpty());
    QString error;
    QVERIFY(!SavedPages::read(name, &error));
    QCOMPARE(error, message);
}

void tst_savedpages::filesAtTheBudgetLoad_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("pages");
    const auto encoded = [](const std::vector<PageDrawing>& drawings) {
        std::vector<PagePicture> pages;
        for (const PageDrawing& d : drawings)
            pages.push_back(
                PagePicture{std::make_shared<const PageDrawing>(d), QSize(816, 1056), 96});
        QString error;
        const auto bytes = SavedPages::encode(pages, &error);
        if (!bytes) qFatal("beyond the budget: %s", qPrintable(error));
        return *bytes;
    };
    QTest::newRow("as many pages as a file may hold")
        << encoded(std::vector<PageDrawing>(SavedPages::kMaxPages, smallRects(3)))
        << SavedPages::kMaxPages;
    QTest::newRow("as many drawing steps as a page may hold")
        << encoded({smallRects(SavedPages::kMaxPageOps)}) << 1;
    QTest::newRow("as much text as a page may hold, in every glyph it may have")
        << encoded({text(SavedPages::kMaxPageTextChars, SavedPages::kMaxPageGlyphs)}) << 1;
    QTest::newRow("as many fonts as a page may name")
        << encoded({families(SavedPages::kMaxFonts)}) << 1;
    QTest::newRow("as many pens as a page may have")
        << encoded({pens(SavedPages::kMaxPageSettings)}) << 1;
    QTest::newRow("fills over one another up to the limit")
        << encoded({stackedFills(SavedPages::kMaxPageOverlap)}) << 1;
}

void tst_savedpages::filesAtTheBudgetLoad() {
    QFETCH(QByteArray, file);
    QFETCH(int, pages);
    QString error;
    const auto loaded = SavedPages::decode(file, &error);
    QVERIFY2(loaded, qPrintable(error));
    QCOMPARE(int(loaded->size()), pages);
}

void tst_savedpages::olderFormatsAreNamed_data() {
    QTest::addColumn<quint32>("version");
    QTest::newRow("the first format, Qt's own pictures") << quint32(1);
    QTest::newRow("the second format, settings with each op") << quint32(2);
    QTest::newRow("version 0") << quint32(0);
}

void tst_savedpages::olderFormatsAreNamed() {
    QFETCH(quint32, version);
    QString error;
    QVERIFY(!SavedPages::decode(assemble(body(1, {PageRecord{}}), version), &error));
    QCOMPARE(error, QStringLiteral("The saved report has an older format that this program no "
                                   "longer reads (version %1)")
                        .arg(version));
}

void tst_savedpages::programSavesReadUnderAnAddressSpaceLimit() {
    // Each form's own save, read in a process whose address space is limited as `ulimit -v`
    // limits it: no read may reserve more than the file needs.
    QTemporaryDir dir;
    QStringList files;
    for (const char* form : {"qPrescricaoMedica.xml", "QuickRep6.xml", "QuickRep1.xml"}) {
        files << dir.filePath(QString::fromLatin1(form) + QStringLiteral(".QRP"));
        QVERIFY(SavedPages::write(files.last(), composedPages(QString::fromLatin1(form)), nullptr));
    }
    const ChildRead child = readInChildUnderAddressLimit(files);
    QVERIFY(child.finished);
    QCOMPARE(child.status, QProcess::NormalExit);
    QCOMPARE(child.code, 0);
}

void tst_savedpages::charactersNoFontHasDrawUnderAnAddressSpaceLimit() {
    // Syriac, which neither the pinned fonts nor any other installed here have: Qt draws each as
    // a box made from a bitmap of the font's full size. At the largest size a page may hold, the
    // page still reads and draws within the limit.
    PageDrawing d;
    d.setPen(cosmeticPen());
    d.setFont(dejaVu(kMaxFontPx));
    d.addText(QPointF(10, 10), u"\u0710\u0712 a");
    QTemporaryDir dir;
    const QString file = writtenFile(dir, QStringLiteral("syriac.QRP"), fileOf({d}));
    QVERIFY(!file.isEmpty());
    const ChildRead child = readInChildUnderAddressLimit({file});
    QVERIFY(child.finished);
    QCOMPARE(child.status, QProcess::NormalExit);
    QCOMPARE(child.code, 0);
}

void tst_savedpages::readTakesWhatTheSizeSaysAndNoMore() {
    // A file whose size says nothing of what it holds is not read.
    QString error;
    QVERIFY(!SavedPages::read(QStringLiteral("/proc/self/status"), &error));
    QCOMPARE(error, QStringLiteral("The file could not be read: it changed while it was read"));
    // An empty file is read as what it is.
    QTemporaryDir dir;
    const QString empty = writtenFile(dir, QStringLiteral("empty.QRP"), {});
    QVERIFY(!empty.isEmpty());
    QVERIFY(!SavedPages::read(empty, &error));
    QCOMPARE(error, QStringLiteral("The file is not a saved report"));
}

void tst_savedpages::fuzzerFindingsReadSafely_data() {
    // Bodies the fuzzer found harmful, each wrapped here as it wraps them: in a good header
    // and checksum. The first made Qt's picture player take about 37 GB; the second, text
    // under a shear of 131072, crashed Qt's glyph cache in the preview. Both are bodies of the
    // second format, which nothing replays any more. The third, a Syriac character in a font of
    // 8205 px, made Qt draw its box from a bitmap of 269 MB.
    QTest::addColumn<QByteArray>("foundBody");
    const QDir fixtures(QStringLiteral(PRELARIO_FIXTURES));
    const QStringList names = fixtures.entryList({QStringLiteral("savedpages_*.bin")}, QDir::Files);
    QVERIFY(names.contains(QStringLiteral("savedpages_pictureOutOfMemory.bin")));
    QVERIFY(names.contains(QStringLiteral("savedpages_shearedTextCrash.bin")));
    QVERIFY(names.contains(QStringLiteral("savedpages_boxGlyphOutOfMemory.bin")));
    for (const QString& name : names) {
        QFile file(fixtures.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow(qPrintable(name)) << file.readAll();
    }
}

void tst_savedpages::fuzzerFindingsReadSafely() {
    QFETCH(QByteArray, foundBody);
    QString error;
    const auto pages = SavedPages::decode(SavedPages::fileOf(foundBody), &error);
    if (!pages) {
        QVERIFY(!error.isEmpty());
        return;
    }
    // A file that reads is shown: its pages must draw, at the preview's scale and at full size.
    for (const PagePicture& page : *pages) {
        QImage thumbnail(60, 80, QImage::Format_RGB32);
        QPainter painter(&thumbnail);
        drawPreviewPage(painter, page, thumbnail.size());
        painter.end();
        (void)render(page);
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
            << (name.endsWith(QLatin1String("-body.bin")) ? SavedPages::fileOf(bytes) : bytes);
    }
}

void tst_savedpages::fuzzSeedsAreFilesOfThisFormat() {
    QFETCH(QByteArray, file);
    QString error;
    const auto pages = SavedPages::decode(file, &error);
    QVERIFY2(pages, qPrintable(error));
    QVERIFY(!pages->empty());
}

void tst_savedpages::pagesBeyondTheBudgetAreNotSaved_data() {
    QTest::addColumn<QString>("pages");
    QTest::addColumn<QString>("message");
    QTest::newRow("a page of another shape") << "shape"
                                             << "Page 2 cannot be saved";
    QTest::newRow("a page of too many drawing steps")
        << "steps"
        << QStringLiteral("Page 2 cannot be saved: it holds too many drawing steps (more than %1)")
               .arg(SavedPages::kMaxPageOps);
    QTest::newRow("more pages than a file may hold")
        << "pages" << QStringLiteral("Too many pages to save (%1)").arg(SavedPages::kMaxPages + 1);
    QTest::newRow("more fonts than a file may name")
        << "fonts"
        << QStringLiteral(
               "The pages are too large to be saved: they hold too many fonts (more "
               "than %1)")
               .arg(SavedPages::kMaxFonts);
}

void tst_savedpages::pagesBeyondTheBudgetAreNotSaved() {
    QFETCH(QString, pages);
    QFETCH(QString, message);
    std::vector<PagePicture> saved = drawnPages();
    const auto page = [](PageDrawing d) {
        return PagePicture{std::make_shared<const PageDrawing>(std::move(d)), QSize(816, 1056), 96};
    };
    if (pages == QLatin1String("shape"))
        saved[1].sizePx = QSize(saved[0].sizePx.width() * 9, saved[0].sizePx.height());
    if (pages == QLatin1String("steps")) saved[1] = page(smallRects(SavedPages::kMaxPageOps + 1));
    if (pages == QLatin1String("pages"))
        saved = std::vector<PagePicture>(SavedPages::kMaxPages + 1, saved[0]);
    if (pages == QLatin1String("fonts"))
        for (int i = 0; i <= SavedPages::kMaxFonts; ++i) saved.push_back(page(families(1, i)));

    QString error;
    QVERIFY(!SavedPages::encode(saved, &error));
    QCOMPARE(error, message);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("refused.QRP"));
    error.clear();
    QVERIFY(!SavedPages::write(file, saved, &error));
    QCOMPARE(error, message);
    QVERIFY(!QFileInfo::exists(file));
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
    const auto match = SavedPages::paperOfPage(PagePicture{nullptr, sizePx, dpi});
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

void tst_savedpages::refusedLoadKeepsThePagesShown_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    QByteArray damaged = *SavedPages::encode(drawnPages(), nullptr);
    damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0xFF);
    QTest::newRow("a damaged file") << damaged << QStringLiteral("The saved report is damaged");
    QTest::newRow("a file beyond the budget")
        << fileOf({oneCharacterTexts(true)})
        << QStringLiteral("Page 1 of the saved report holds too many drawing steps (more than %1)")
               .arg(SavedPages::kMaxPageOps);
}

void tst_savedpages::refusedLoadKeepsThePagesShown() {
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    const std::vector<PagePicture> shown = composedPages("QuickRep1.xml");
    PreviewFixture fixture("QuickRep1.xml", shown);
    const QImage before = render(*fixture.printer->page(1));

    QTemporaryDir dir;
    const QString name = writtenFile(dir, QStringLiteral("bad.QRP"), file);
    QVERIFY(!name.isEmpty());
    SaveLoadDialogs::setLoadAsker([&](QWidget*) { return name; });

    QString shownError;
    try {
        PreviewCommands::load(*fixture.preview);
    } catch (const std::runtime_error& e) {
        shownError = QString::fromUtf8(e.what());
    }
    QCOMPARE(shownError, message);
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
