// Feeds arbitrary bytes to the saved-pages reader, once as a whole file and once as a body
// wrapped in a valid header and checksum, so that the page records and the page drawings
// themselves are reached. Pages that read are then drawn as the preview draws them and saved
// again, so that what the reader lets through is drawn and taken apart too.
#include <QCryptographicHash>
#include <QDataStream>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>

#include "preview/PreviewPageDrawing.h"
#include "preview/SavedPages.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawing a page lays out its text: that needs the application's fonts.
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)SavedPages::decode(bytes, nullptr);

    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.writeRawData("\x89PTQRP\r\n", 8);
    out << SavedPages::kFormatVersion << quint64(bytes.size());
    file.append(bytes);
    file.append(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    const auto pages = SavedPages::decode(file, nullptr);
    if (!pages || pages->empty()) return 0;
    (void)SavedPages::paperOfPage(pages->front());
    // The preview shows every page in the frame of the first one's paper: here at most 256
    // pixels a side, outline and shadow included.
    const QSize shown =
        pages->front().sizePx.scaled(256, 256, Qt::KeepAspectRatio).expandedTo({5, 5});
    for (const PagePicture& page : *pages) {
        QImage image(shown, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        drawPreviewPage(painter, page, shown);
        painter.end();
    }
    (void)SavedPages::encode(*pages, nullptr);
    return 0;
}
