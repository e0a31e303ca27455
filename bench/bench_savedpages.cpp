// Saved pages against their bounds: every file the reader accepts loads within 1 s, draws any
// page at any zoom within 50 ms and grows the program's peak memory by at most 100 MiB.
//
//   bench_savedpages [--view WxH] [--keep DIR]
//
// Builds, with the program's own writer (so each is within the budget), the program's own saves
// of its three forms, a file at the file's limits (every page, drawing step, character, setting
// and font it may hold, in nearly as many bytes as it may take) and single pages at the limits
// of one page, each made to cost the most it can: fills, patterns and ellipses stacked as deep
// as the page allows, text of as many different glyphs as it may have at sizes around Qt's
// glyph-cache limit, long dashed and wide cosmetic lines, and as many small primitives as a
// page may hold. Each file is loaded in a process of its own, which reads its peak memory
// (VmHWM) against its resident size before the load, then draws the page as the preview's page
// view does, at zooms from 2 % to 2000 % and, where the page is larger than the view, at nine
// scroll positions, twice each (the first draw at a zoom rasterises its glyphs); the worst
// redraw counts. Each file is measured in three such processes and the median taken, since one
// run's worst may be another program's doing on a shared machine. The files that froze the old
// reader (as this format would hold them) are read as well, and their outcome shown.
// The view is the page view of the maximised preview on a 1024 x 768 screen under openbox,
// 1024 x 696; --view 1920x1008 gives that of a 1920 x 1080 screen. --keep DIR keeps the files.
// Prints one line per file and a summary against the bounds. Bounds are reported, never
// enforced: the exit status is non-zero only when a step failed.

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>

#include "BenchForms.h"
#include "BudgetFiles.h"
#include "preview/PreviewCommands.h"
#include "preview/PreviewPageDrawing.h"
#include "preview/SavedPages.h"
#include "preview/ZoomRules.h"
#include "report/PicturePageDestination.h"
#include "report/ReportComposer.h"

namespace {

using namespace budget_files;

constexpr double kLoadBoundMs = 1000;
constexpr double kRedrawBoundMs = 50;
constexpr double kMemoryBoundMiB = 100;
QSize kView(1024, 696);  // --view WxH
constexpr int kZooms[] = {2,   5,   10,  25,  50,  81,   100,  112, 150,
                          200, 300, 400, 600, 800, 1200, 1600, 2000};

double statusMiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ')[0].toDouble() / 1024;
    return -1;
}

// ---- the pages ----

Brush solid(QRgb rgb) { return Brush{QRgba64::fromArgb32(rgb | 0xFF000000u), Qt::SolidPattern}; }

PageDrawing stacked(OpKind kind, bool patterns, bool dashedPen) {
    PageDrawing d;
    if (dashedPen) {
        Pen pen = solidPen(qRgb(0, 0, 128), kMaxPatternedPenWidth, true);
        pen.style = Qt::CustomDashLine;
        pen.dashPattern = {kMinDashRun, kMinDashRun};
        d.setPen(pen);
    } else {
        Pen none;
        none.style = Qt::NoPen;
        d.setPen(none);
    }
    if (patterns) d.setBackground(Background{Qt::OpaqueMode, solid(qRgb(255, 255, 200))});
    fill(d, SavedPages::kMaxPageOps, [&](PageDrawing& page, int i) {
        page.setBrush(patterns ? Brush{QRgba64::fromArgb32(0xFF000000u | (i * 0x151515u)),
                                       Qt::BrushStyle(Qt::Dense1Pattern + i % 13)}
                               : solid(i % 2 ? qRgb(255, 255, 255) : qRgb(40, 40, 40)));
        const QRectF whole(0, 0, kPageW, kPageH);
        if (kind == OpKind::Ellipse)
            page.addEllipse(whole);
        else
            page.addRect(whole);
    });
    return d;
}

// As many small rectangles and lines as a page may hold, spread over it.
PageDrawing smallPrimitives() {
    PageDrawing d;
    d.setPen(solidPen());
    d.setBrush(solid(qRgb(0, 0, 0)));
    for (int i = 2; i < SavedPages::kMaxPageOps; ++i) {
        const double x = 4 + (i * 37) % (kPageW - 8);
        const double y = 4 + ((i * 37) / (kPageW - 8) * 9) % (kPageH - 8);
        if (i % 2)
            d.addRect(QRectF(x, y, 2, 2));
        else
            d.addLine(QLineF(x, y, x + 3, y));
    }
    return d;
}

// Text of as many different glyphs as a page may hold, at one size, packed as deep as it may
// lie into the page's top left corner, where the view looks at every zoom: Latin and Cyrillic
// characters of the font itself, eight to a text, tried at places a quarter of an em apart, row
// by row.
// The n-th of 256 characters that DejaVu Sans has.
QChar fontGlyph(int n) { return QChar(char16_t(n < 128 ? 0x0100 + n : 0x0400 + n - 128)); }

PageDrawing glyphs(int px) {
    PageDrawing d;
    d.setHints(QPainter::TextAntialiasing);
    d.setPen(solidPen());
    d.setFont(font(QStringLiteral("DejaVu Sans"), px));
    const int step = std::max(1, px / 4);
    const int columns = std::max(1, kPageW / step);
    const int places = columns * std::max(1, kPageH / step);
    int next = 0;
    fill(d, std::min(places, 20000), [&](PageDrawing& page, int i) {
        QString text;
        for (int k = 0; k < 8; ++k)
            text += fontGlyph((next + k) % SavedPages::kMaxPageGlyphs);
        page.addText(QPointF((i % columns) * step, px + (i / columns) * step), text);
        next += 8;
    });
    return d;
}

// Characters that no installed font has (Syriac), in as many fonts as a file may name, at the
// largest size a page may hold: Qt draws each as a box made from a bitmap of the font's size.
// Tried at places half a size apart, row by row, each in the next of the fonts.
PageDrawing boxes() {
    PageDrawing d;
    d.setPen(solidPen());
    const int step = kMaxFontPx / 2;
    const int columns = kPageW / step;
    fill(d, columns * (kPageH / step), [&](PageDrawing& page, int i) {
        page.setFont(font(QStringLiteral("Family %1").arg(i % SavedPages::kMaxFonts), kMaxFontPx));
        page.addText(QPointF((i % columns) * step, kMaxFontPx + (i / columns) * step),
                     QString(2, QChar(char16_t(0x0710 + i % 16))));
    });
    return d;
}

PageDrawing longLines(bool dashed) {
    PageDrawing d;
    Pen pen = solidPen(qRgb(0, 0, 0), dashed ? kMaxPatternedPenWidth : kMaxCosmeticPenWidth, true);
    if (dashed) {
        pen.style = Qt::CustomDashLine;
        pen.dashPattern = {kMinDashRun, kMinDashRun};
    }
    d.setPen(pen);
    fill(d, SavedPages::kMaxPageOps, [&](PageDrawing& page, int i) {
        const double at = (i / 2) * 3.0 + 1;
        if (i % 2)
            page.addLine(QLineF(-kMaxCoordinate / 2, std::fmod(at, kPageH), kMaxCoordinate / 2,
                                std::fmod(at, kPageH)));
        else
            page.addLine(QLineF(std::fmod(at, kPageW), -kMaxCoordinate / 2, std::fmod(at, kPageW),
                                kMaxCoordinate / 2));
    });
    return d;
}

// Every page, drawing step, character and setting the file may hold, in as many bytes as it
// may take, with as many fonts as it may name.
std::vector<PagePicture> fullFile() {
    const int pages = SavedPages::kMaxPages;
    const int opsPerPage = int(SavedPages::kMaxOps / pages);
    const int charsPerPage = int(SavedPages::kMaxTextChars / pages);
    const int settingsPerPage = int(SavedPages::kMaxSettings / pages);
    std::vector<Font> fonts;
    for (int i = 0; i < SavedPages::kMaxFonts; ++i)
        fonts.push_back(
            font(QStringLiteral("Family %1 ").arg(i) + QString(100, QLatin1Char('x')), 8 + i % 4));
    std::vector<PagePicture> file;
    for (int p = 0; p < pages; ++p) {
        PageDrawing d;
        d.fonts = fonts;
        // Pens with every dash run they may have, the largest settings there are.
        for (int i = 0; i < settingsPerPage - int(fonts.size()) - 1; ++i) {
            Pen pen = solidPen(qRgb(i, p % 256, 0));
            pen.style = Qt::CustomDashLine;
            pen.dashPattern.assign(kMaxDashEntries, 1.0 + i);
            d.pens.push_back(pen);
        }
        d.setBrush(solid(qRgb(0, 0, 0)));
        int chars = 0;
        for (int i = 0; int(d.ops.size()) + 3 <= opsPerPage; ++i) {
            Op op;
            op.kind = OpKind::Pen;
            op.ref = quint32(i % d.pens.size());
            d.ops.push_back(op);
            if (chars < charsPerPage) {
                op.kind = OpKind::Font;
                op.ref = quint32(i % fonts.size());
                d.ops.push_back(op);
                const int n = std::min({kMaxTextChars, charsPerPage - chars, 100});
                d.addText(QPointF(10, 20 + (i * 37) % 1000),
                          QString(n, QChar(char16_t('a' + i % 26))));
                chars += n;
            } else {
                d.addRect(QRectF((i * 7) % 800, (i * 13) % 1040, 3, 3));
            }
        }
        file.push_back(pageOf(std::move(d)));
    }
    return file;
}

// ---- one file, measured in a process of its own ----

struct Redraw {
    double ms = 0;
    int zoom = 0;
};

double drawOnce(QImage& view, const PagePicture& page, QSize picture, QPoint scroll) {
    QElapsedTimer timer;
    timer.start();
    QPainter painter(&view);
    painter.fillRect(view.rect(), Qt::darkGray);
    painter.setClipRect(view.rect());
    painter.translate(zoom::picturePlace(view.size(), picture) - scroll);
    drawPreviewPage(painter, page, picture);
    painter.end();
    return timer.nsecsElapsed() / 1e6;
}

Redraw worstRedraw(const PagePicture& page, const OutputPaper& paper) {
    QImage view(kView, QImage::Format_ARGB32_Premultiplied);
    view.setDotsPerMeterX(qRound(96 / 0.0254));
    view.setDotsPerMeterY(qRound(96 / 0.0254));
    Redraw worst;
    for (int zoom : kZooms) {
        const QSize picture = zoom::pictureSize(paper.width(), paper.length(), zoom, 96);
        const int spanX = std::max(0, picture.width() - kView.width());
        const int spanY = std::max(0, picture.height() - kView.height());
        const int steps = spanX > 0 || spanY > 0 ? 2 : 0;
        for (int i = 0; i <= steps; ++i)
            for (int j = 0; j <= steps; ++j) {
                const QPoint scroll(steps ? spanX * i / steps : 0, steps ? spanY * j / steps : 0);
                // The first draw at a zoom rasterises its glyphs; the second finds them cached.
                for (int pass = 0; pass < 2; ++pass) {
                    const double ms = drawOnce(view, page, picture, scroll);
                    if (ms > worst.ms) worst = {ms, zoom};
                }
            }
    }
    return worst;
}

int measure(const QString& file, int pagesToDraw) {
    const double before = statusMiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    QString error;
    const auto pages = SavedPages::read(file, &error);
    const double loadMs = timer.nsecsElapsed() / 1e6;
    if (!pages) {
        std::printf("RESULT refused load_ms=%.2f growth_mib=%.1f message=%s\n", loadMs,
                    statusMiB("VmHWM:") - before, qPrintable(error));
        return 0;
    }
    const OutputPaper paper = PreviewCommands::paperForLoadedPages(*pages);
    Redraw worst;
    for (int i = 0; i < std::min<int>(pagesToDraw, int(pages->size())); ++i) {
        const Redraw redraw = worstRedraw((*pages)[std::size_t(i)], paper);
        if (redraw.ms > worst.ms) worst = redraw;
    }
    std::printf("RESULT loaded pages=%zu load_ms=%.2f redraw_ms=%.2f zoom=%d growth_mib=%.1f\n",
                pages->size(), loadMs, worst.ms, worst.zoom, statusMiB("VmHWM:") - before);
    return 0;
}

// ---- the driver ----

struct Outcome {
    bool ok = false;
    bool loaded = false;
    double loadMs = 0, redrawMs = 0, growthMiB = 0;
    int zoom = 0;
    QString message;
};

QString field(const QString& line, const QString& name) {
    const int at = int(line.indexOf(name + QLatin1Char('=')));
    if (at < 0) return {};
    const int from = at + int(name.size()) + 1;
    if (name == QLatin1String("message")) return line.mid(from);
    const int to = int(line.indexOf(QLatin1Char(' '), from));
    return line.mid(from, to < 0 ? -1 : to - from);
}

Outcome run(const QString& self, const QString& file, int pagesToDraw) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {QStringLiteral("--measure"), file, QString::number(pagesToDraw),
                       QStringLiteral("%1x%2").arg(kView.width()).arg(kView.height())});
    Outcome outcome;
    if (!child.waitForFinished(-1) || child.exitCode() != 0) return outcome;
    for (const QString& line : QString::fromLocal8Bit(child.readAllStandardOutput()).split('\n')) {
        if (!line.startsWith(QLatin1String("RESULT "))) continue;
        outcome.ok = true;
        outcome.loaded = line.startsWith(QLatin1String("RESULT loaded"));
        outcome.loadMs = field(line, QStringLiteral("load_ms")).toDouble();
        outcome.redrawMs = field(line, QStringLiteral("redraw_ms")).toDouble();
        outcome.zoom = field(line, QStringLiteral("zoom")).toInt();
        outcome.growthMiB = field(line, QStringLiteral("growth_mib")).toDouble();
        outcome.message = field(line, QStringLiteral("message"));
    }
    return outcome;
}

// The median of three runs, each in a process of its own: one run's worst redraw may be another
// program's doing on a shared machine.
Outcome runThrice(const QString& self, const QString& file, int pagesToDraw) {
    std::vector<Outcome> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(run(self, file, pagesToDraw));
        if (!runs.back().ok) return runs.back();
    }
    const auto median = [&](auto member) {
        std::vector<double> values;
        for (const Outcome& o : runs) values.push_back(o.*member);
        std::sort(values.begin(), values.end());
        return values[1];
    };
    Outcome o = runs.front();
    o.loadMs = median(&Outcome::loadMs);
    o.redrawMs = median(&Outcome::redrawMs);
    for (const Outcome& r : runs) {
        if (r.redrawMs == o.redrawMs) o.zoom = r.zoom;
        o.growthMiB = std::max(o.growthMiB, r.growthMiB);
    }
    return o;
}

const char* against(double value, double bound) { return value <= bound ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() >= 5 && args[1] == QLatin1String("--measure")) {
        const QStringList wh = args[4].split(QLatin1Char('x'));
        kView = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        return measure(args[2], args[3].toInt());
    }

    QTemporaryDir scratch;
    QString folder = scratch.path();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--keep")) folder = args[i + 1];
        if (args[i] == QLatin1String("--view")) {
            const QStringList wh = args[i + 1].split(QLatin1Char('x'));
            kView = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        }
    }
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "bench_savedpages: no folder for the files\n");
        return 1;
    }

    struct Case {
        QString name;
        QByteArray bytes;
        int pagesToDraw = 1;
    };
    std::vector<Case> cases;
    const auto written = [&](const char* name, const std::vector<PagePicture>& pages, int draw) {
        std::fprintf(stderr, "bench_savedpages: building %s\n", name);
        QString error;
        const auto bytes = SavedPages::encode(pages, &error);
        if (!bytes) {
            std::fprintf(stderr, "bench_savedpages: %s is beyond the budget: %s\n", name,
                         qPrintable(error));
            return false;
        }
        cases.push_back({QString::fromLatin1(name), *bytes, draw});
        return true;
    };
    bool built = true;
    for (const BenchForm& form : kBenchForms) {
        const auto report = loadBenchForm(QString::fromLatin1(form.file));
        const OutputPaper paper = formPaper(*report);
        PicturePageDestination destination(paper, 96);
        built = built && composeReport(*report, destination, paper).ok() &&
                written(qPrintable(QStringLiteral("the program's own save: ") +
                                   QLatin1String(form.label)),
                        destination.pages(), 1);
    }
    built = built && written("whole file at its limits", fullFile(), 1) &&
            written("page: stacked fills", {pageOf(stacked(OpKind::Rect, false, false))}, 1) &&
            written("page: stacked patterns", {pageOf(stacked(OpKind::Rect, true, false))}, 1) &&
            written("page: stacked ellipses, dashed wide pen",
                    {pageOf(stacked(OpKind::Ellipse, true, true))}, 1) &&
            written("page: small primitives", {pageOf(smallPrimitives())}, 1) &&
            written("page: long dashed lines", {pageOf(longLines(true))}, 1) &&
            written("page: long wide cosmetic lines", {pageOf(longLines(false))}, 1) &&
            written("page: characters no font has, 32 fonts at the largest size",
                    {pageOf(boxes())}, 1);
    for (int px : {4, 12, 30, 60, 63, 66, 120, kMaxFontPx})
        built = built && written(qPrintable(QStringLiteral("page: glyphs at %1 px").arg(px)),
                                 {pageOf(glyphs(px))}, 1);
    if (!built) return 1;
    for (const TableFile& table : tableFiles())
        cases.push_back(
            {QStringLiteral("old reader's table: ") + QLatin1String(table.what), table.bytes, 1});

    double worstLoad = 0, worstRedraw = 0, worstGrowth = 0;
    bool failed = false;
    int index = 0;
    for (const Case& c : cases) {
        const QString file = folder + QStringLiteral("/case%1.QRP").arg(++index);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(c.bytes) != c.bytes.size()) {
            std::fprintf(stderr, "bench_savedpages: cannot write %s\n", qPrintable(file));
            return 1;
        }
        out.close();
        const Outcome o = runThrice(QCoreApplication::applicationFilePath(), file, c.pagesToDraw);
        if (!o.ok) {
            std::printf("%-56s FAILED\n", qPrintable(c.name));
            failed = true;
            continue;
        }
        worstLoad = std::max(worstLoad, o.loadMs);
        worstGrowth = std::max(worstGrowth, o.growthMiB);
        if (o.loaded) {
            worstRedraw = std::max(worstRedraw, o.redrawMs);
            std::printf(
                "%-56s %6.2f MiB  load %7.1f ms  redraw %5.1f ms (zoom %d)  peak +%.1f MiB\n",
                qPrintable(c.name), c.bytes.size() / 1048576.0, o.loadMs, o.redrawMs, o.zoom,
                o.growthMiB);
        } else {
            std::printf("%-56s %6.2f MiB  refused in %.1f ms, peak +%.1f MiB: %s\n",
                        qPrintable(c.name), c.bytes.size() / 1048576.0, o.loadMs, o.growthMiB,
                        qPrintable(o.message));
        }
    }
    std::printf("view %d x %d\n", kView.width(), kView.height());
    std::printf(
        "RESULT load %.1f ms (bound %.0f, %s), redraw %.1f ms (bound %.0f, %s), "
        "peak memory +%.1f MiB (bound %.0f, %s)\n",
        worstLoad, kLoadBoundMs, against(worstLoad, kLoadBoundMs), worstRedraw, kRedrawBoundMs,
        against(worstRedraw, kRedrawBoundMs), worstGrowth, kMemoryBoundMiB,
        against(worstGrowth, kMemoryBoundMiB));
    return failed ? 1 : 0;
}
