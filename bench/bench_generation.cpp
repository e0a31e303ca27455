// Page generation and the work around it, per form: composition into a page picture at
// 96 per inch, the same primitives recorded alone, composition onto a 600 dpi raster, the
// preview's replay of a page picture, and saving and loading pages.
//
//   bench_generation [--benchmark_filter=REGEX] [other Google Benchmark flags]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "BenchForms.h"
#include "DevicePageDestination.h"
#include "preview/PreviewPageDrawing.h"
#include "preview/SavedPages.h"
#include "preview/ZoomRules.h"
#include "report/PageRecorder.h"
#include "report/PageReplay.h"
#include "report/PicturePageDestination.h"
#include "report/ReportComposer.h"

namespace {

constexpr double kScreenDpi = 96;
constexpr double kPrinterDpi = 600;

// Drawing operations of one page, reported beside the times. Pens, brushes, fonts and other state
// changes are not counted; ellipses go under `other`.
struct PrimitiveCounts {
    int rects = 0;
    int lines = 0;
    int texts = 0;
    int other = 0;
};

// One form with what its benchmarks share. It can be moved but not copied, since it owns the
// report; `form` points into kBenchForms.
struct FormCase {
    const BenchForm* form = nullptr;
    std::unique_ptr<TQuickRep> report;
    OutputPaper paper;
    PagePicture page;  // one generated page, for replay and saving
    PrimitiveCounts counts;
};

// Filled in main before anything is registered. The benchmarks are given an index into this vector
// and take a reference when they run, by which time it no longer grows.
std::vector<FormCase>& formCases() {
    static std::vector<FormCase> cases;
    return cases;
}

// Set once in main, to a temporary folder that lasts until main returns; savedFile depends on it.
QString& scratchFolder() {
    static QString folder;
    return folder;
}

PrimitiveCounts countPrimitives(const pagedrawing::PageDrawing& drawing) {
    using pagedrawing::OpKind;
    PrimitiveCounts counts;
    for (const pagedrawing::Op& op : drawing.ops) {
        if (op.kind == OpKind::Rect) ++counts.rects;
        if (op.kind == OpKind::Line) ++counts.lines;
        if (op.kind == OpKind::Text) ++counts.texts;
        if (op.kind == OpKind::Ellipse) ++counts.other;
    }
    return counts;
}

// A drawing's primitives as the plain painter calls composition makes, with none of the
// composition around them.
void drawPlainly(QPainter& painter, const pagedrawing::PageDrawing& drawing) {
    using namespace pagedrawing;
    // Order matters: a state operation applies to the shapes and texts after it. For state kinds
    // other than hints, op.ref is an index into the drawing's table of that kind.
    for (const Op& op : drawing.ops) {
        switch (op.kind) {
            case OpKind::Pen:
                painter.setPen(toQPen(drawing.pens[op.ref]));
                break;
            case OpKind::Brush:
                painter.setBrush(toQBrush(drawing.brushes[op.ref]));
                break;
            case OpKind::Font:
                painter.setFont(toQFont(drawing.fonts[op.ref]));
                break;
            case OpKind::Transform:
                // Replaces the painter's transform instead of combining with it, so a recorded
                // transform does not build on the one before.
                painter.setTransform(toQTransform(drawing.transforms[op.ref]));
                break;
            case OpKind::Background:
                painter.setBackgroundMode(drawing.backgrounds[op.ref].mode);
                painter.setBackground(toQBrush(drawing.backgrounds[op.ref].brush));
                break;
            case OpKind::Hints:
                // setRenderHints changes only the bits it is given, so two calls are needed: one
                // turns on the recorded hints, the other turns off the rest of the mask. With a
                // mask of binary 111 and a ref of 001, the first sets 001 and the second clears
                // 110.
                painter.setRenderHints(QPainter::RenderHints(int(op.ref)), true);
                painter.setRenderHints(QPainter::RenderHints(~int(op.ref) & kRenderHintsMask),
                                       false);
                break;
            case OpKind::Rect:
                painter.drawRect(QRectF(op.a, op.b, op.c, op.d));
                break;
            case OpKind::Ellipse:
                painter.drawEllipse(QRectF(op.a, op.b, op.c, op.d));
                break;
            case OpKind::Line:
                painter.drawLine(QLineF(op.a, op.b, op.c, op.d));
                break;
            case OpKind::Text:
                // The point is the left end of the text's baseline, not the top of a box.
                painter.drawText(QPointF(op.a, op.b), drawing.textOf(op).toString());
                break;
        }
    }
}

// The form's page picture, composed once outside any timing. Its primitives, drawn alone,
// must record the same drawing again.
bool generateOnce(FormCase& c) {
    PicturePageDestination destination(c.paper, kScreenDpi);
    const CompositionResult result = composeReport(*c.report, destination, c.paper);
    // Exactly one page is required, because replay, saving and the primitive counts all work from
    // that single page.
    if (!result.ok() || destination.pages().size() != 1) return false;
    c.page = destination.pages().front();
    c.counts = countPrimitives(*c.page.drawing);

    const auto alone = PageRecorder::record(c.page.sizePx, kScreenDpi, [&](QPainter& painter) {
        drawPlainly(painter, *c.page.drawing);
    });
    // Guards the comparison between Compose96 and RecordPrimitives: their difference is the cost
    // of composing only if both record the same operations. A mismatch rejects the form before
    // anything is timed.
    if (!alone || !(*alone->drawing == *c.page.drawing)) {
        std::fprintf(stderr, "bench_generation: %s: the primitives alone record another page\n",
                     c.form->file);
        return false;
    }
    return true;
}

// Plain values, not rates, so the counts do not change with the number of rounds.
void setPrimitiveCounters(benchmark::State& state, const FormCase& c) {
    state.counters["rects"] = c.counts.rects;
    state.counters["lines"] = c.counts.lines;
    state.counters["texts"] = c.counts.texts;
    state.counters["other"] = c.counts.other;
}

// Times the whole composition, including making the destination. A fresh one for each round keeps
// pages from piling up, which the one-page check relies on.
void BM_Compose96(benchmark::State& state, int index) {
    FormCase& c = formCases()[size_t(index)];
    for (auto _ : state) {
        PicturePageDestination destination(c.paper, kScreenDpi);
        const CompositionResult result = composeReport(*c.report, destination, c.paper);
        if (!result.ok() || destination.pages().size() != 1) {
            state.SkipWithError("the composition failed");
            break;
        }
        // Uses the result, so that the optimiser cannot drop the work as unneeded.
        benchmark::DoNotOptimize(destination.pages().front().drawing->ops.size());
    }
    setPrimitiveCounters(state, c);
}

// The composition's own drawing calls, recorded alone into a fresh picture of the same size.
void BM_RecordPrimitives(benchmark::State& state, int index) {
    FormCase& c = formCases()[size_t(index)];
    for (auto _ : state) {
        // Made inside the timing, as BM_Compose96 makes its destination, so that both include the
        // cost of starting a picture.
        PageRecorder recorder(c.page.sizePx, kScreenDpi);
        QPainter painter;
        if (!painter.begin(&recorder)) {
            state.SkipWithError("the picture could not be started");
            break;
        }
        drawPlainly(painter, *c.page.drawing);
        // Ends the painting before the page is taken from the recorder.
        painter.end();
        benchmark::DoNotOptimize(recorder.page());
    }
    setPrimitiveCounters(state, c);
}

// A fixed mix without any form: 110 filled rectangles and 53 short texts in one serif face.
void BM_RecordSyntheticPage(benchmark::State& state) {
    // Built once outside the loop, so its construction is not timed. A size in pixels keeps it
    // independent of the recorder's resolution.
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(13);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(false);
    for (auto _ : state) {
        PageRecorder recorder(QSize(1123, 794), kScreenDpi);
        QPainter painter;
        if (!painter.begin(&recorder)) {
            state.SkipWithError("the picture could not be started");
            break;
        }
        // Ten columns, 100 apart, in rows 60 apart, with heights running 1, 2, 3. The last one, i
        // = 109, is in column 9 and row 10: x 920, y 620, height 2, still inside the page.
        for (int i = 0; i < 110; ++i)
            painter.fillRect(QRect(20 + (i % 10) * 100, 20 + (i / 10) * 60, 90, 1 + i % 3),
                             Qt::black);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Five texts a row; the number makes each text of a round different. The last, i = 52,
        // starts at x 424 with its baseline at y 640.
        for (int i = 0; i < 53; ++i)
            painter.drawText(QPoint(24 + (i % 5) * 200, 40 + (i / 5) * 60),
                             QStringLiteral("Prescrição %1").arg(i));
        painter.end();
        benchmark::DoNotOptimize(recorder.page());
    }
}

// The composition straight onto a raster of the paper at 600 dpi, as a printer-resolution test
// renders it. The raster is made once and cleared outside the timing.
void BM_Compose600(benchmark::State& state, int index) {
    FormCase& c = formCases()[size_t(index)];
    const DeviceMapping mapping = DeviceMapping::forPicture(kPrinterDpi);
    QImage raster(mapping.width(c.paper.width()), mapping.height(c.paper.length()),
                  QImage::Format_RGB32);
    // QImage reports a failed allocation by being null, not by throwing.
    if (raster.isNull()) {
        state.SkipWithError("no memory for the raster");
        return;
    }
    // Dots per inch over metres per inch: 600 / 0.0254 is 23622.05, rounded to 23622. It gives the
    // image the same resolution as the mapping.
    const int dotsPerMeter = qRound(kPrinterDpi / 0.0254);
    raster.setDotsPerMeterX(dotsPerMeter);
    raster.setDotsPerMeterY(dotsPerMeter);
    for (auto _ : state) {
        // Without the refill a round would paint over the page of the round before; pausing keeps
        // that fill out of the result.
        state.PauseTiming();
        raster.fill(Qt::white);
        state.ResumeTiming();
        // A new destination for each round, since the check below expects a count of exactly one
        // page.
        DevicePageDestination destination(raster, mapping);
        const CompositionResult result = composeReport(*c.report, destination, c.paper);
        if (!result.ok() || destination.pages() != 1) {
            state.SkipWithError("the composition failed");
            break;
        }
        benchmark::DoNotOptimize(raster.constBits());
    }
    state.counters["width_px"] = raster.width();
    state.counters["height_px"] = raster.height();
}

// The preview's drawing of one page at a zoom, onto an image of the picture's size.
void BM_PreviewReplay(benchmark::State& state, int index, int zoomPercent) {
    FormCase& c = formCases()[size_t(index)];
    // The size follows from the paper, the zoom and the screen resolution, and is passed to the
    // drawing as well, so that page and image agree.
    const QSize size =
        zoom::pictureSize(c.paper.width(), c.paper.length(), zoomPercent, kScreenDpi);
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    // 96 / 0.0254 is 3779.53, rounded to 3780.
    const int dotsPerMeter = qRound(kScreenDpi / 0.0254);
    target.setDotsPerMeterX(dotsPerMeter);
    target.setDotsPerMeterY(dotsPerMeter);
    // Filled once and not between rounds, so that rounds after the first draw over an earlier
    // result and the fill is not timed.
    target.fill(Qt::darkGray);
    for (auto _ : state) {
        // Starting and ending the painter belongs to the measured time.
        QPainter painter;
        if (!painter.begin(&target)) {
            state.SkipWithError("the image could not be painted");
            break;
        }
        drawPreviewPage(painter, c.page, size);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["zoom"] = zoomPercent;
    state.counters["width_px"] = size.width();
    state.counters["height_px"] = size.height();
}

// Named by the form's label, so labels must differ between forms. Saving and loading the same form
// share one file.
QString savedFile(const FormCase& c) {
    return scratchFolder() + QStringLiteral("/%1.QRP").arg(QString::fromLatin1(c.form->label));
}

// The vector of pages is built before the loop, so copying the page is not timed. Each round
// writes to the same path.
void BM_SavePages(benchmark::State& state, int index) {
    FormCase& c = formCases()[size_t(index)];
    const std::vector<PagePicture> pages{c.page};
    const QString file = savedFile(c);
    for (auto _ : state) {
        QString error;
        if (!SavedPages::write(file, pages, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
    }
    // Read from the file after the last round, so it is the size on disk.
    state.counters["bytes"] = double(QFile(file).size());
}

void BM_LoadPages(benchmark::State& state, int index) {
    FormCase& c = formCases()[size_t(index)];
    const QString file = savedFile(c);
    QString error;
    // Writes the file itself, so that this also runs when the filter leaves SavePages out.
    if (!SavedPages::write(file, {c.page}, &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        // The file was written moments before, so the times are likely to show reading from the
        // system's cache, not from the disk.
        const auto pages = SavedPages::read(file, &error);
        if (!pages || pages->size() != 1) {
            state.SkipWithError("the saved pages did not read back");
            break;
        }
        benchmark::DoNotOptimize(pages->front().drawing->ops.size());
    }
}

// The same without the file: the bytes only, so that the file system's share shows.
void BM_EncodePages(benchmark::State& state, int index) {
    FormCase& c = formCases()[size_t(index)];
    // The same one-page vector as in BM_SavePages, which makes the two times comparable.
    const std::vector<PagePicture> pages{c.page};
    for (auto _ : state) {
        QString error;
        const auto bytes = SavedPages::encode(pages, &error);
        if (!bytes) {
            state.SkipWithError("the pages could not be encoded");
            break;
        }
        benchmark::DoNotOptimize(bytes->constData());
    }
}

void BM_DecodePages(benchmark::State& state, int index) {
    FormCase& c = formCases()[size_t(index)];
    QString error;
    // Encoded once outside the timing; all rounds decode the same bytes.
    const auto bytes = SavedPages::encode({c.page}, &error);
    if (!bytes) {
        state.SkipWithError("the pages could not be encoded");
        return;
    }
    for (auto _ : state) {
        const auto pages = SavedPages::decode(*bytes, &error);
        if (!pages || pages->size() != 1) {
            state.SkipWithError("the pages did not decode");
            break;
        }
        benchmark::DoNotOptimize(pages->front().drawing->ops.size());
    }
}

// Builds the name that --benchmark_filter matches, parts joined by slashes: "PreviewReplay", a
// label and "/zoom:100" give PreviewReplay/<label>/zoom:100.
std::string named(const char* what, const FormCase& c, const char* suffix = "") {
    return std::string(what) + "/" + c.form->label + suffix;
}

// Registers at run time because the cases exist only after main has loaded the forms. It must run
// after formCases() is filled and before the benchmarks start; on an empty list only the synthetic
// page would be registered.
void registerBenchmarks() {
    using benchmark::kMillisecond;
    const int count = static_cast<int>(formCases().size());
    for (int i = 0; i < count; ++i)
        benchmark::RegisterBenchmark(named("Compose96", formCases()[size_t(i)]).c_str(),
                                     BM_Compose96, i)
            ->Unit(kMillisecond);
    for (int i = 0; i < count; ++i)
        benchmark::RegisterBenchmark(named("RecordPrimitives", formCases()[size_t(i)]).c_str(),
                                     BM_RecordPrimitives, i)
            ->Unit(kMillisecond);
    benchmark::RegisterBenchmark("RecordSyntheticPage", BM_RecordSyntheticPage)->Unit(kMillisecond);
    for (int i = 0; i < count; ++i) {
        const FormCase& c = formCases()[size_t(i)];
        // The form's own preview zoom is timed beside a fixed 100, which allows a comparison
        // between forms at one zoom.
        const int previewZoom = c.form->previewZoom;
        benchmark::RegisterBenchmark(named("PreviewReplay", c, "/zoom:preview").c_str(),
                                     BM_PreviewReplay, i, previewZoom)
            ->Unit(kMillisecond);
        benchmark::RegisterBenchmark(named("PreviewReplay", c, "/zoom:100").c_str(),
                                     BM_PreviewReplay, i, 100)
            ->Unit(kMillisecond);
    }
    for (int i = 0; i < count; ++i) {
        const FormCase& c = formCases()[size_t(i)];
        benchmark::RegisterBenchmark(named("SavePages", c).c_str(), BM_SavePages, i)
            ->Unit(kMillisecond);
        benchmark::RegisterBenchmark(named("LoadPages", c).c_str(), BM_LoadPages, i)
            ->Unit(kMillisecond);
        benchmark::RegisterBenchmark(named("EncodePages", c).c_str(), BM_EncodePages, i)
            ->Unit(kMillisecond);
        benchmark::RegisterBenchmark(named("DecodePages", c).c_str(), BM_DecodePages, i)
            ->Unit(kMillisecond);
    }
    // Half a second or more each: a few rounds are enough.
    for (int i = 0; i < count; ++i)
        benchmark::RegisterBenchmark(named("Compose600", formCases()[size_t(i)]).c_str(),
                                     BM_Compose600, i)
            ->Unit(kMillisecond)
            ->Iterations(5);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to precede the QGuiApplication, whose constructor chooses the platform plugin. A value
    // set by the user is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Takes the benchmark flags out of argc and argv before Qt parses what is left.
    benchmark::Initialize(&argc, argv);
    QGuiApplication application(argc, argv);

    // Declared in main so that the folder outlives the benchmarks; its destructor removes it with
    // the saved pages.
    const QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench_generation: no scratch folder\n");
        return 1;
    }
    scratchFolder() = scratch.path();

    try {
        for (const BenchForm& form : kBenchForms) {
            FormCase c;
            // The loop variable is a reference, so this is the address of the element in
            // kBenchForms and stays valid after the loop.
            c.form = &form;
            c.report = loadBenchForm(QString::fromLatin1(form.file));
            // Taken from the loaded report, and needed before generateOnce, which composes onto
            // this paper.
            c.paper = formPaper(*c.report);
            // One form that fails ends the whole run with status 1, so a partial set of results
            // cannot pass for a full one.
            if (!generateOnce(c)) {
                std::fprintf(stderr, "bench_generation: %s did not compose\n", form.file);
                return 1;
            }
            formCases().push_back(std::move(c));
        }
    } catch (const std::exception& e) {
        // Covers loading and the first composition; the benchmarks run after this block, outside
        // its reach.
        std::fprintf(stderr, "bench_generation: %s\n", e.what());
        return 1;
    }

    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
