// Feeds arbitrary bytes to the saved-pages reader, once as a whole file and once as a body
// wrapped in a valid header and checksum, so that the page records and the page drawings
// themselves are reached. Pages that read are then drawn as the preview's page view draws
// them, at a zoom and onto a part of the page picked from the input, and saved again, so that
// what the reader lets through is drawn and written too.
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>

#include "preview/PreviewCommands.h"
#include "preview/PreviewPageDrawing.h"
#include "preview/SavedPages.h"
#include "preview/ZoomRules.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawing a page lays out its text: that needs the application's fonts.
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)SavedPages::decode(bytes, nullptr);

    const auto pages = SavedPages::decode(SavedPages::fileOf(bytes), nullptr);
    if (!pages || pages->empty()) return 0;
    (void)SavedPages::paperOfPage(pages->front());
    // A zoom the preview can reach and a place in the page, both from the input's checksum.
    const QByteArray pick = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    const auto byte = [&](int i) { return quint8(pick.at(i)); };
    const int zoom = 2 + (byte(0) << 8 | byte(1)) % 1999;
    const OutputPaper paper = PreviewCommands::paperForLoadedPages(*pages);
    const QSize picture = zoom::pictureSize(paper.width(), paper.length(), zoom, 96);
    const QSize view(128, 96);
    // In 64 bits: a loaded page at a high zoom is millions of pixels long.
    const auto share = [](int extent, int of) {
        return int(qint64(std::max(0, extent)) * of / 255);
    };
    const QPoint scroll(share(picture.width() - view.width(), byte(2)),
                        share(picture.height() - view.height(), byte(3)));
    QImage image(view, QImage::Format_ARGB32_Premultiplied);
    for (const PagePicture& page : *pages) {
        image.fill(Qt::darkGray);
        QPainter painter(&image);
        painter.setClipRect(image.rect());
        painter.translate(zoom::picturePlace(view, picture) - scroll);
        drawPreviewPage(painter, page, picture);
        painter.end();
    }
    (void)SavedPages::encode(*pages, nullptr);
    return 0;
}
