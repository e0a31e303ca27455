// The page picture: the primitives a painter records on it, where each may paint and what it
// costs, and its replay by the preview, the same pixels as Qt's own picture replay gave.
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPicture>
#include <QPixmap>
#include <QTest>

#include "LayoutFixtures.h"
#include "PinnedFonts.h"
#include "RenderHelpers.h"
#include "preview/PreviewPageDrawing.h"
#include "preview/ZoomRules.h"
#include "report/OutlineText.h"
#include "report/PageRecorder.h"
#include "report/PageReplay.h"
#include "report/PrimitiveBounds.h"

using namespace pagedrawing;

namespace {

// Sized in pixels because the recorder refuses fonts sized in points. Hinting and kerning are set
// away from their defaults, so the recording test can tell that they were kept.
QFont pixelFont(const QString& family, int px) {
    QFont font(family);
    font.setPixelSize(px);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(false);
    return font;
}

// Reduces a drawing to its sequence of operations, so a test can compare order and number in one
// step before it looks at single entries by index.
QList<OpKind> kindsOf(const PageDrawing& drawing) {
    QList<OpKind> kinds;
    for (const Op& op : drawing.ops) kinds.append(op.kind);
    return kinds;
}

// Composes into Qt's own picture, as page pictures were made before they were the program's own
// primitives: what the preview showed then.
class QPictureDestination : public PageDestination {
public:
    // size_ is computed from mapping_, which works because mapping_ is declared first and members
    // are initialised in that order.
    explicit QPictureDestination(const OutputPaper& paper)
        : mapping_(DeviceMapping::forPicture(96)),
          size_(mapping_.width(paper.width()), mapping_.height(paper.length())) {}
    bool beginDocument(QString*) override { return true; }
    DeviceMapping mapping() const override { return mapping_; }
    // Holds a single page: begin fails on a painter that is still active, so a second call before
    // endDocument returns null.
    QPainter* newPage(QString*) override {
        picture.setBoundingRect(QRect(QPoint(0, 0), size_));
        return painter_.begin(&picture) ? &painter_ : nullptr;
    }
    // Ending the painter completes the picture, so it may be replayed only after this.
    bool endDocument(bool, QString*) override { return painter_.end(); }

    QPicture picture;

private:
    DeviceMapping mapping_;
    QSize size_;
    // Declared after the picture, so it is destroyed first and never outlives the device it paints
    // on.
    QPainter painter_;
};

// An image at the 96 dpi the pages are composed for: 96 / 0.0254 = 3779.5, rounded to 3780 dots
// per metre. The grey ground makes places that nothing painted stand out.
QImage previewImage(QSize picture) {
    QImage image(picture, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(qRound(96 / 0.0254));
    image.setDotsPerMeterY(qRound(96 / 0.0254));
    image.fill(Qt::darkGray);
    return image;
}

// A drawing of many kinds of primitives and fonts large enough, at a zoom of 20, to be filled
// from their outlines.
PagePicture busyPage() {
    // The result is dereferenced unchecked, so whatever is added here must be something the
    // recorder accepts; the refusal test below lists what it does not.
    return *PageRecorder::record(QSize(400, 300), 96, [](QPainter& painter) {
        painter.fillRect(QRect(0, 0, 400, 300), Qt::white);
        painter.fillRect(QRect(30, 20, 120, 40), QBrush(Qt::darkBlue, Qt::Dense4Pattern));
        QPen dotted(Qt::black, 1);
        // A patterned pen is kept only if it is cosmetic and one pixel wide. Without this line the
        // whole page would be refused.
        dotted.setCosmetic(true);
        dotted.setStyle(Qt::DotLine);
        painter.setPen(dotted);
        // Thirty lines, from y = 70 to y = 273. They run through the ellipse and both kinds of
        // text, so the order of painting matters too.
        for (int y = 70; y < 280; y += 7) painter.drawLine(QPoint(10, y), QPoint(390, y));
        painter.setBrush(QBrush(Qt::red, Qt::CrossPattern));
        // Outlined with the dotted pen still in force. At a zoom of 20 its box runs from 4000,800
        // to 7000,2600, and the exposed area "in the ellipse" lies within that.
        painter.drawEllipse(QRect(200, 40, 150, 90));
        painter.setPen(Qt::black);
        painter.setFont(pixelFont(QStringLiteral("DejaVu Sans"), 13));
        painter.drawText(QPoint(12, 150),
                         QStringLiteral("Prescrição médica — evolução de enfermagem"));
        painter.setFont(pixelFont(QStringLiteral("Liberation Mono"), 9));
        // Baselines from 170 to 280, ten pixels apart. At a zoom of 20 the first is at 3400, the
        // top edge of the exposed area that covers the small text.
        for (int i = 0; i < 12; ++i)
            painter.drawText(QPoint(12, 170 + i * 10),
                             QStringLiteral("Observação %1: ________").arg(i));
    });
}

}  // namespace

// The tests follow a page picture from recording, through what is refused and what overlapping
// costs, to its replay. Each slot ending in _data supplies the rows for the slot of the same name
// without that ending.
class tst_PageDrawing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { REQUIRE_PINNED_FONTS(); }

    void recordingKeepsPrimitivesAndTheirSettings();
    void settingsAreWrittenWhenTheyChange();
    void drawingsThePagePictureCannotKeepAreRefused_data();
    void drawingsThePagePictureCannotKeepAreRefused();
    void compositionFailsOnWhatThePictureCannotKeep();
    void overlapCost_data();
    void overlapCost();
    void previewShowsWhatAPictureReplayShowed_data();
    void previewShowsWhatAPictureReplayShowed();
    void exposedAreaDrawsAsTheWholePage_data();
    void exposedAreaDrawsAsTheWholePage();
    void largeGlyphsLieWhereQtDrawsThem();
    void charactersTheFontLacksShowItsMissingGlyph_data();
    void charactersTheFontLacksShowItsMissingGlyph();
};

// Records one primitive of each of three kinds and reads the operations back by index. The
// expected sequence must hold first, as the later checks rely on those positions.
void tst_PageDrawing::recordingKeepsPrimitivesAndTheirSettings() {
    const auto page = PageRecorder::record(QSize(200, 100), 120, [](QPainter& painter) {
        painter.fillRect(QRect(10, 20, 30, 40), QColor(200, 0, 0));
        QPen pen(Qt::blue, 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawLine(QPoint(0, 5), QPoint(199, 5));
        painter.setFont(pixelFont(QStringLiteral("Liberation Serif"), 17));
        painter.drawText(QPoint(12, 80), QStringLiteral("Médica"));
    });
    QVERIFY(page);
    QCOMPARE(page->sizePx, QSize(200, 100));
    QCOMPARE(page->dpi, 120.0);
    // Settings are operations of their own, written just before the primitive that needs them. The
    // line is preceded by a pen but no brush, since a line is not filled.
    const PageDrawing& d = *page->drawing;
    // The text is drawn with the pen in force.
    QCOMPARE(kindsOf(d), (QList<OpKind>{OpKind::Pen, OpKind::Brush, OpKind::Rect, OpKind::Pen,
                                        OpKind::Line, OpKind::Font, OpKind::Text}));
    // An operation's ref is the row of its setting in the table for that kind: pens, brushes or
    // fonts.
    QCOMPARE(d.pens[d.ops[0].ref].style, Qt::NoPen);  // a fill has no outline
    // Compared at 16 bits a channel, where a red of 200 becomes 200 * 257 = 51400.
    QCOMPARE(d.brushes[d.ops[1].ref].color, QColor(200, 0, 0).rgba64());
    // A rectangle is kept as position and size, whereas the line below is kept as its two end
    // points.
    QCOMPARE(QRectF(d.ops[2].a, d.ops[2].b, d.ops[2].c, d.ops[2].d), QRectF(10, 20, 30, 40));
    QVERIFY(d.pens[d.ops[3].ref].cosmetic);
    QCOMPARE(QLineF(d.ops[4].a, d.ops[4].b, d.ops[4].c, d.ops[4].d), QLineF(0, 5, 199, 5));
    const Font& font = d.fonts[d.ops[5].ref];
    QCOMPARE(font.family, QStringLiteral("Liberation Serif"));
    QCOMPARE(font.pixelSize, 17);
    QCOMPARE(font.hinting, QFont::PreferFullHinting);
    QVERIFY(!font.kerning);
    // The characters are fetched through the drawing, not from the operation itself, which gives
    // the place of the text as it was passed to drawText.
    QCOMPARE(d.textOf(d.ops[6]).toString(), QStringLiteral("Médica"));
    QCOMPARE(QPointF(d.ops[6].a, d.ops[6].b), QPointF(12, 80));
}

// A setting is written when it differs from the one in force, not once per primitive: the five
// black lines share one pen operation, and going to red and back to black adds two more.
void tst_PageDrawing::settingsAreWrittenWhenTheyChange() {
    const auto page = PageRecorder::record(QSize(100, 100), 96, [](QPainter& painter) {
        painter.setPen(QPen(Qt::black, 0));
        for (int y = 0; y < 5; ++y) painter.drawLine(QPoint(0, y), QPoint(99, y));
        painter.setPen(QPen(Qt::red, 0));
        painter.drawLine(QPoint(0, 50), QPoint(99, 50));
        painter.setPen(QPen(Qt::black, 0));
        painter.drawLine(QPoint(0, 60), QPoint(99, 60));
    });
    QVERIFY(page);
    const PageDrawing& d = *page->drawing;
    QCOMPARE(kindsOf(d),
             (QList<OpKind>{OpKind::Pen, OpKind::Line, OpKind::Line, OpKind::Line, OpKind::Line,
                            OpKind::Line, OpKind::Pen, OpKind::Line, OpKind::Pen, OpKind::Line}));
    // A pen met again takes its old row.
    QCOMPARE(d.pens.size(), std::size_t(2));
    // Operation 8 is the return to black, after one pen, five lines, the red pen and its line. It
    // names the same row as operation 0.
    QCOMPARE(d.ops[8].ref, d.ops[0].ref);
}

// The first column picks the branch in the test's painting function, so the two must be kept in
// step: a name with no branch would record just the harmless fill and the test would fail. The
// second is how the error must begin.
void tst_PageDrawing::drawingsThePagePictureCannotKeepAreRefused_data() {
    QTest::addColumn<QString>("drawing");
    QTest::addColumn<QString>("reason");
    QTest::newRow("an image") << "image"
                              << "it holds an image";
    QTest::newRow("a pixmap") << "pixmap"
                              << "it holds a pixmap";
    QTest::newRow("a polygon") << "polygon"
                               << "it holds a polygon or polyline";
    // A rounded rectangle reaches the recorder as a path, so the reason names a path.
    QTest::newRow("a rounded rectangle") << "rounded"
                                         << "it holds a path";
    QTest::newRow("clipped drawing") << "clip"
                                     << "it holds a clipped drawing";
    QTest::newRow("translucent drawing") << "opacity"
                                         << "it holds a translucent drawing";
    QTest::newRow("composition mode") << "composition"
                                      << "it holds a drawing with a composition mode";
    QTest::newRow("antialiased drawing") << "antialiased"
                                         << "it holds an antialiased drawing";
    QTest::newRow("gradient fill") << "gradient"
                                   << "it holds a fill with a gradient or texture";
    QTest::newRow("letter-spaced text")
        << "spacing"
        << "it holds text in a font with settings the file cannot keep";
    QTest::newRow("text in a font sized in points") << "points"
                                                    << "it holds text in a font sized in points";
    // One character past the limit of 256.
    QTest::newRow("a text of 257 characters") << "long text"
                                              << "it holds a text longer than 256 characters";
    // This row and the next break the rule for patterned pens from either side: the first pen is
    // cosmetic but two pixels wide, the other is one wide but not cosmetic.
    QTest::newRow("a dotted pen two pixels wide")
        << "wide dots"
        << "it holds a patterned pen that is wider than a pixel or scales";
    QTest::newRow("a dashed pen that scales")
        << "scaled dashes"
        << "it holds a patterned pen that is wider than a pixel or scales";
    QTest::newRow("a cosmetic pen 5 pixels wide")
        << "wide cosmetic"
        << "it holds a drawing beyond the limits of the file";
    QTest::newRow("perspective") << "perspective"
                                 << "it holds a drawing in perspective";
    // The turn is by 90 degrees, after which a rectangle still has level and upright sides. It is
    // refused all the same.
    QTest::newRow("rotation") << "rotation"
                              << "it holds a rotated or sheared drawing";
    QTest::newRow("uneven scale") << "uneven"
                                  << "it holds a drawing beyond the limits of the file";
    // Qt's painter draws scaled text on a device of this kind as glyph outlines.
    QTest::newRow("text under a scale") << "scaled text"
                                        << "it holds";
}

// Every row starts with a fill the recorder accepts and then adds one thing it does not, so a
// single unsuitable drawing must refuse the whole page.
void tst_PageDrawing::drawingsThePagePictureCannotKeepAreRefused() {
    QFETCH(QString, drawing);
    QFETCH(QString, reason);
    QString error;
    const auto page = PageRecorder::record(
        QSize(300, 200), 96,
        [&](QPainter& painter) {
            painter.fillRect(QRect(0, 0, 50, 50), Qt::black);
            const QRect area(10, 10, 40, 30);
            // A pen of width 1 made this way is not cosmetic and scales with the painter. The
            // dashed row uses it as it is; the other pen rows set it cosmetic first.
            QPen pen(Qt::black, 1);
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
                // Setting the clip is not a drawing in itself, so a fill follows it, and likewise
                // after the opacity, composition and transform settings below.
                painter.setClipRect(area);
                painter.fillRect(QRect(0, 0, 100, 100), Qt::red);
            } else if (drawing == QLatin1String("opacity")) {
                painter.setOpacity(0.5);
                painter.fillRect(area, Qt::red);
            } else if (drawing == QLatin1String("composition")) {
                painter.setCompositionMode(QPainter::CompositionMode_Xor);
                painter.fillRect(area, Qt::red);
            } else if (drawing == QLatin1String("antialiased")) {
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.drawLine(QPointF(0.5, 0.5), QPointF(40.25, 30.75));
            } else if (drawing == QLatin1String("gradient")) {
                painter.fillRect(area, QLinearGradient(0, 0, 10, 10));
            } else if (drawing == QLatin1String("spacing")) {
                QFont font = pixelFont(QStringLiteral("DejaVu Sans"), 13);
                font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
                painter.setFont(font);
                painter.drawText(QPoint(10, 20), QStringLiteral("Espaçado"));
            } else if (drawing == QLatin1String("points")) {
                // The second argument of this constructor is a size in points, which leaves the
                // pixel size unset.
                painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
                painter.drawText(QPoint(10, 20), QStringLiteral("Pontos"));
            } else if (drawing == QLatin1String("long text")) {
                painter.setFont(pixelFont(QStringLiteral("DejaVu Sans"), 13));
                painter.drawText(QPoint(10, 20), QString(257, QLatin1Char('x')));
            } else if (drawing == QLatin1String("wide dots")) {
                pen.setCosmetic(true);
                pen.setWidth(2);
                pen.setStyle(Qt::DotLine);
                painter.setPen(pen);
                painter.drawLine(QPoint(0, 10), QPoint(100, 10));
            } else if (drawing == QLatin1String("scaled dashes")) {
                pen.setStyle(Qt::DashLine);
                painter.setPen(pen);
                painter.drawLine(QPoint(0, 10), QPoint(100, 10));
            } else if (drawing == QLatin1String("wide cosmetic")) {
                pen.setCosmetic(true);
                pen.setWidth(5);
                painter.setPen(pen);
                painter.drawLine(QPoint(0, 10), QPoint(100, 10));
            } else if (drawing == QLatin1String("rotation")) {
                painter.rotate(90);
                painter.fillRect(area, Qt::red);
            } else if (drawing == QLatin1String("scaled text")) {
                painter.scale(2, 2);
                painter.setFont(pixelFont(QStringLiteral("DejaVu Sans"), 13));
                painter.drawText(QPoint(10, 20), QStringLiteral("Ampliado"));
            } else if (drawing == QLatin1String("uneven")) {
                // Stretched sixteen times more across than down: the 40 by 30 area becomes 320 by
                // 15. The sides stay level and upright, so this is not the rotation case.
                painter.scale(8, 0.5);
                painter.fillRect(area, Qt::red);
            } else if (drawing == QLatin1String("perspective")) {
                QTransform tilted;
                // The third value makes the divisor depend on x: at x = 50 it is 1 + 50 * 0.001 =
                // 1.05, so sizes shrink towards the right. That is perspective, not mere scale or
                // shear.
                tilted.setMatrix(1, 0, 0.001, 0, 1, 0, 0, 0, 1);
                painter.setTransform(tilted);
                painter.fillRect(area, Qt::red);
            }
        },
        &error);
    QVERIFY(!page);
    // Only the beginning is compared, as the error may go on after the reason. For scaled text the
    // row asks just for the common opening words.
    QVERIFY2(error.startsWith(reason), qPrintable(error));
}

// The same refusal as seen by composition: the painter takes the point without complaint, and the
// error appears when the document is ended.
void tst_PageDrawing::compositionFailsOnWhatThePictureCannotKeep() {
    PicturePageDestination destination(
        OutputPaper::of(TQRPaperSize::A4, TPrinterOrientation::poPortrait), 96);
    QString error;
    QVERIFY(destination.beginDocument(&error));
    QPainter* painter = destination.newPage(&error);
    QVERIFY(painter);
    painter->drawPoint(1, 1);
    // Fails although the document is not being abandoned by the caller, so whoever composes has to
    // check the end of the document and not just its pages.
    QVERIFY(!destination.endDocument(false, &error));
    QCOMPARE(error, QStringLiteral("The page picture could not be finished: it holds points"));
    // The refused page is not handed out in part: the destination stays without pages.
    QVERIFY(destination.pages().empty());
}

// The cost is that of the most expensive spot on the page, not a sum over it: ten fills stacked
// cost 10, the same ten side by side cost 1. Patterns, ellipses and texts count with weights of
// their own.
void tst_PageDrawing::overlapCost_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("cost");
    QTest::newRow("nothing") << "nothing" << 0;
    QTest::newRow("one fill") << "one fill" << 1;
    QTest::newRow("ten fills over one another") << "stacked" << 10;
    QTest::newRow("ten fills side by side") << "tiled" << 1;
    // Areas that share an edge share no pixel, so they must not be added together.
    QTest::newRow("fills that only touch") << "abutting" << 1;
    // Starts at x = 500 on a page 400 wide. What lies off the page costs nothing.
    QTest::newRow("a fill beyond the page") << "outside" << 0;
    QTest::newRow("a pattern over a fill") << "pattern" << 1 + kPatternCost;
    QTest::newRow("an ellipse") << "ellipse" << kPatternCost;
    QTest::newRow("two texts over one another") << "texts" << 2 * kTextCost;
    QTest::newRow("two rows of text, one under the other") << "rows" << kTextCost;
    QTest::newRow("a horizontal and a vertical line crossing") << "cross" << 2;
}

void tst_PageDrawing::overlapCost() {
    QFETCH(QString, page);
    QFETCH(int, cost);
    const QSize size(400, 300);
    const auto recorded = PageRecorder::record(size, 96, [&](QPainter& painter) {
        if (page == QLatin1String("one fill")) painter.fillRect(QRect(10, 10, 50, 50), Qt::black);
        // Each fill is one pixel further right than the last, so the ten are not identical, yet
        // all of them cover x = 19 to 59.
        if (page == QLatin1String("stacked"))
            for (int i = 0; i < 10; ++i) painter.fillRect(QRect(10 + i, 10, 50, 50), Qt::black);
        // Twenty pixels wide at steps of thirty, which leaves gaps of ten. The last ends at x =
        // 300, still on the page.
        if (page == QLatin1String("tiled"))
            for (int i = 0; i < 10; ++i)
                painter.fillRect(QRect(10 + 30 * i, 10, 20, 20), Qt::black);
        // The first two meet at x = 60, and the third lies against the bottom of both at y = 60.
        if (page == QLatin1String("abutting")) {
            painter.fillRect(QRect(10, 10, 50, 50), Qt::black);
            painter.fillRect(QRect(60, 10, 50, 50), Qt::black);
            painter.fillRect(QRect(10, 60, 100, 50), Qt::black);
        }
        if (page == QLatin1String("outside")) painter.fillRect(QRect(500, 10, 50, 50), Qt::black);
        if (page == QLatin1String("pattern")) {
            // The two squares overlap from 20,20 to 60,60, where the plain fill's 1 and the
            // pattern's weight add up.
            painter.fillRect(QRect(10, 10, 50, 50), Qt::white);
            painter.fillRect(QRect(20, 20, 50, 50), QBrush(Qt::black, Qt::Dense3Pattern));
        }
        if (page == QLatin1String("ellipse")) painter.drawEllipse(QRect(10, 10, 50, 50));
        // Set for every row, even those without text. A font that no text uses adds no cost, as
        // the empty page's 0 shows.
        painter.setFont(pixelFont(QStringLiteral("Liberation Mono"), 13));
        if (page == QLatin1String("texts")) {
            painter.drawText(QPoint(10, 20), QStringLiteral("Nome"));
            // Four pixels right and two down from the first text, so their areas overlap and both
            // weights count.
            painter.drawText(QPoint(14, 22), QStringLiteral("Idade"));
        }
        if (page == QLatin1String("rows")) {
            // One line's height apart, as a label lays out its lines.
            const int height = QFontMetrics(painter.font()).height();
            // The underscores reach low and the capitals high, yet the bounds taken for a row must
            // stay within its line height. Otherwise ordinary lines of a label would count as
            // overlapping.
            painter.drawText(QPoint(10, 20), QStringLiteral("Tratamen: ____"));
            painter.drawText(QPoint(10, 20 + height), QStringLiteral("Observa.: ____"));
        }
        if (page == QLatin1String("cross")) {
            // A pen of width 0 is one pixel wide at any scale, so the two lines meet in the single
            // pixel at 200,100. That alone raises the cost to 2.
            painter.setPen(QPen(Qt::black, 0));
            painter.drawLine(QPoint(0, 100), QPoint(399, 100));
            painter.drawLine(QPoint(200, 0), QPoint(200, 299));
        }
    });
    QVERIFY(recorded);
    // The page size is passed in because the drawing alone does not bound the area that counts.
    QCOMPARE(pagedrawing::overlapCost(*recorded->drawing, size), cost);
}

void tst_PageDrawing::previewShowsWhatAPictureReplayShowed_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("zoom");
    // Three forms at five zooms make fifteen rows. 100 is the unscaled case; the others shrink or
    // enlarge the page.
    for (const char* form : {"qPrescricaoMedica.xml", "QuickRep6.xml", "QuickRep1.xml"})
        for (int zoom : {81, 100, 112, 50, 200})
            QTest::addRow("%s at %d %%", form, zoom) << QString::fromLatin1(form) << zoom;
}

// Composes one report twice, into the program's page picture and into Qt's picture, and paints
// both at the same zoom. Any difference in pixels then comes from recording or replay, not from
// the layout.
void tst_PageDrawing::previewShowsWhatAPictureReplayShowed() {
    QFETCH(QString, form);
    QFETCH(int, zoom);
    auto report = loadStoredReport(form);
    const OutputPaper paper = formPaper(*report);
    PicturePageDestination pages(paper, 96);
    QVERIFY(composeReport(*report, pages, paper).ok());
    QPictureDestination picture(paper);
    QVERIFY(composeReport(*report, picture, paper).ok());

    const QSize size = zoom::pictureSize(paper.width(), paper.length(), zoom, 96);
    QImage shown = previewImage(size);
    QPainter painter(&shown);
    drawPreviewPage(painter, pages.pages().front(), size);
    painter.end();

    // The same frame around Qt's own replay of the picture, scaled as the preview scaled it.
    QImage before = previewImage(size);
    painter.begin(&before);
    // QRect takes both corners as inside. For a width of 100, white fills columns 1 to 96, the
    // outline lies on 0 and 97, and the shadow on 98 and 99.
    painter.fillRect(QRect(QPoint(1, 1), QPoint(size.width() - 4, size.height() - 4)), Qt::white);
    painter.save();
    painter.setClipRect(QRect(QPoint(0, 0), size));
    const QSize pagePx = pages.pages().front().sizePx;
    // Width and height get factors of their own, because the zoomed size is in whole pixels and
    // its proportions can differ slightly from the page's.
    painter.scale(double(size.width()) / pagePx.width(), double(size.height()) / pagePx.height());
    painter.drawPicture(0, 0, picture.picture);
    // Drops the scale and the clip, so the frame below is placed in image pixels. It is painted
    // after the page and covers whatever the page put on those pixels.
    painter.restore();
    painter.setPen(QPen(Qt::black, 0));
    const QPoint corners[] = {{0, 0},
                              {0, size.height() - 3},
                              {size.width() - 3, size.height() - 3},
                              {size.width() - 3, 0}};
    // begin gave the painter a fresh state with no brush, so this draws just the outline and
    // leaves the page within it alone.
    painter.drawPolygon(corners, 4);
    // The shadow starts at row 2, so the two pixels above it in each column keep the grey ground,
    // as do those left of the bottom shadow.
    painter.fillRect(
        QRect(QPoint(size.width() - 2, 2), QPoint(size.width() - 1, size.height() - 1)), Qt::black);
    painter.fillRect(
        QRect(QPoint(2, size.height() - 2), QPoint(size.width() - 1, size.height() - 1)),
        Qt::black);
    painter.end();
    QVERIFY(colorBounds(shown, Qt::black).isValid());
    // Exact equality, with no tolerance for single pixels.
    QCOMPARE(shown, before);
}

void tst_PageDrawing::exposedAreaDrawsAsTheWholePage_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRect>("exposed");  // of the scaled page
    // This band crosses the lower part of the ellipse, several dotted lines and the first text,
    // whose baseline is at 150.
    QTest::newRow("at 100 %, a band across the middle") << 1.0 << QRect(0, 120, 400, 40);
    // The first text's baseline at 150 becomes 3000 here. The area starts to the right of the
    // text's beginning at 240, so it cuts into the line.
    QTest::newRow("at 2000 %, into the first text") << 20.0 << QRect(300, 2700, 900, 500);
    QTest::newRow("at 2000 %, in the ellipse") << 20.0 << QRect(4400, 900, 700, 500);
    QTest::newRow("at 2000 %, the dotted lines and small text")
        << 20.0 << QRect(100, 3400, 1200, 700);
}

// A repaint of part of the page must give the same pixels as a full one. A replay that leaves out
// what the clip hides must therefore not leave out anything that reaches into the exposed area.
void tst_PageDrawing::exposedAreaDrawsAsTheWholePage() {
    QFETCH(double, scale);
    QFETCH(QRect, exposed);
    const PagePicture page = busyPage();
    // The whole scaled page at the exposed area's place, and the exposed area alone.
    const auto draw = [&](bool clipped) {
        QImage image(exposed.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkGray);
        QPainter painter(&image);
        // Set before the scale, so the shift is in scaled pixels: y = 150 at a scale of 20 lands
        // on 3000 - 2700 = 300 in the image.
        painter.translate(-exposed.topLeft());
        // The clip is given before the scale too, in the same coordinates as the exposed area, and
        // so matches the image's edges exactly.
        if (clipped) painter.setClipRect(exposed);
        painter.scale(scale, scale);
        replay(painter, *page.drawing);
        return image;
    };
    const QImage alone = draw(true);
    // Two images left empty would also be equal, so the middle must show something other than the
    // ground.
    QVERIFY(alone.pixelColor(alone.width() / 2, alone.height() / 2) != QColor(Qt::darkGray));
    QCOMPARE(alone, draw(false));
}

void tst_PageDrawing::charactersTheFontLacksShowItsMissingGlyph_data() {
    QTest::addColumn<double>("scale");
    QTest::newRow("from Qt's glyph cache") << 1.0;
    // 40 pixels at a scale of 4 gives glyphs 160 pixels high, which is where the outlines take
    // over from the cache.
    QTest::newRow("from outlines") << 4.0;
}

void tst_PageDrawing::charactersTheFontLacksShowItsMissingGlyph() {
    // Syriac, which no font here has, and a private-use character, which DejaVu Sans lacks too:
    // both show as the page's font's own missing-glyph box, with no other font looked for.
    QFETCH(double, scale);
    const auto drawn = [&](char16_t c) {
        // The drawing is put together directly, without the recorder. Pen and font are set before
        // the text, which is drawn with those in force.
        PageDrawing d;
        d.setPen(Pen{});
        Font font;
        font.family = QStringLiteral("DejaVu Sans");
        font.pixelSize = 40;
        d.setFont(font);
        // The point is the start of the baseline. At a scale of 4 it falls on 16,176, which leaves
        // the enlarged glyph room in the 240-pixel image.
        d.addText(QPointF(4, 44), QStringView(&c, 1));
        QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(scale, scale);
        replay(painter, d);
        return image;
    };
    const QImage syriac = drawn(u'\u0710');
    // Rules out that the two characters agree merely because neither drew anything.
    QImage blank(syriac.size(), syriac.format());
    blank.fill(Qt::white);
    QVERIFY(syriac != blank);
    // A glyph borrowed from another font would make one of them differ. Equal images mean that
    // both became the same box.
    QCOMPARE(syriac, drawn(u'\uE700'));
}

void tst_PageDrawing::largeGlyphsLieWhereQtDrawsThem() {
    // A line of text at 2000 %: its glyphs, filled from outlines kept once, lie where Qt lays
    // them out and differ from Qt's own only along their edges.
    const QFont font = pixelFont(QStringLiteral("Liberation Serif"), 13);
    const QString text = QStringLiteral("Evolução Médica");
    // Serves both as the size of the image and as the visible area handed to the outline drawing,
    // in pixels after scaling.
    const QRectF visible(0, 0, 3000, 400);
    const auto draw = [&](bool outlines) {
        QImage image(visible.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(20, 20);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QPointF top(1, 1);
        if (outlines) {
            // The point given here is the top left of the line, not its baseline, so Qt's version
            // below is laid out from a rectangle with the same corner.
            OutlineText().draw(painter, top, font, text, visible);
        } else {
            // The rectangle is a mere 1 by 1 and gives just the corner; without TextDontClip the
            // line would be cut off at its edge.
            painter.drawText(QRectF(top, QSizeF(1, 1)),
                             Qt::TextSingleLine | Qt::TextDontClip | Qt::TextForceLeftToRight,
                             text);
        }
        return image;
    };
    {
        QImage probe(8, 8, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&probe);
        painter.scale(20, 20);
        // Whether outlines are used depends on the scaled size: 13 * 20 = 260 pixels qualifies.
        // The next scale multiplies with this one, 20 * 0.2 = 4, and 13 * 4 = 52 does not.
        QVERIFY(OutlineText::applies(painter, font.pixelSize()));
        painter.scale(0.2, 0.2);
        QVERIFY(!OutlineText::applies(painter, font.pixelSize()));
    }
    const QImage qt = draw(false);
    const QImage ours = draw(true);
    // Counts a pixel as ink when it is darker than mid-grey, so faint smoothing at the edges does
    // not widen the bounds.
    const auto inked = [](const QImage& image) {
        return pixelBounds(image, image.rect(),
                           [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; });
    };
    const QRect qtInk = inked(qt);
    const QRect ourInk = inked(ours);
    // Makes sure that a line of the expected length was drawn, since bounds taken from a nearly
    // empty image would prove little.
    QVERIFY(qtInk.width() > 1500);
    // Two pixels at a scale of 20 are a tenth of a pixel on the page.
    QVERIFY2(qAbs(qtInk.left() - ourInk.left()) <= 2 && qAbs(qtInk.right() - ourInk.right()) <= 2 &&
                 qAbs(qtInk.top() - ourInk.top()) <= 2 &&
                 qAbs(qtInk.bottom() - ourInk.bottom()) <= 2,
             qPrintable(QStringLiteral("ink %1,%2 %3x%4 against %5,%6 %7x%8")
                            .arg(ourInk.x())
                            .arg(ourInk.y())
                            .arg(ourInk.width())
                            .arg(ourInk.height())
                            .arg(qtInk.x())
                            .arg(qtInk.y())
                            .arg(qtInk.width())
                            .arg(qtInk.height())));
    int ink = 0, strongly = 0;
    for (int y = 0; y < qt.height(); ++y)
        for (int x = 0; x < qt.width(); ++x) {
            const int a = qGray(qt.pixel(x, y));
            const int b = qGray(ours.pixel(x, y));
            if (a < 128) ++ink;
            if (qAbs(a - b) > 128) ++strongly;
        }
    // Pixels that differ by more than half the grey range must stay below a fiftieth of the inked
    // ones: with 100000 inked, fewer than 2000. Smoothing along the edges fits in that, a
    // misplaced glyph hardly would.
    QVERIFY2(strongly * 50 < ink, qPrintable(QStringLiteral("%1 of %2").arg(strongly).arg(ink)));
}

QTEST_MAIN(tst_PageDrawing)
#include "tst_pagedrawing.moc"
