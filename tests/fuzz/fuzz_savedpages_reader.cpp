// Feeds arbitrary bytes to the saved-pages reader, once as a whole file and once as a body
// wrapped in a valid header and checksum, so that the page records and the page pictures
// themselves are reached.
#include <QCryptographicHash>
#include <QDataStream>
#include <QGuiApplication>

#include "preview/SavedPages.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Replaying a picture lays out its text: that needs the application's fonts.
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
    if (const auto pages = SavedPages::decode(file, nullptr); pages && !pages->empty())
        (void)SavedPages::paperOfPage(pages->front());
    return 0;
}
