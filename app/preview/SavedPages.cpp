#include "preview/SavedPages.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <cmath>

#include "preview/SavedPageDrawing.h"
#include "report/Measures.h"
#include "report/PageRecording.h"

namespace SavedPages {

namespace {

constexpr char kMagic[8] = {'\x89', 'P', 'T', 'Q', 'R', 'P', '\r', '\n'};
constexpr qint64 kMagicBytes = sizeof(kMagic);
constexpr qint64 kHeaderBytes = kMagicBytes + 4 + 8;  // magic, version, body length
constexpr qint64 kHashBytes = 32;
constexpr double kPaperTolerance = 10;  // tenths: 1 mm

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

QByteArray sha256(QByteArrayView data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

void useFixedFormat(QDataStream& stream) {
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    stream.setVersion(QDataStream::Qt_6_4);
}

bool sizeIsSane(int widthPx, int heightPx, double dpi) {
    return widthPx > 0 && heightPx > 0 && widthPx <= kMaxPagePx && heightPx <= kMaxPagePx &&
           std::isfinite(dpi) && dpi >= kMinDpi && dpi <= kMaxDpi;
}

// Of two sane sizes.
bool shapeIsClose(QSize page, QSize first) {
    const double change =
        (double(page.width()) / page.height()) / (double(first.width()) / first.height());
    return change <= kMaxShapeChange && change >= 1 / kMaxShapeChange;
}

}  // namespace

std::optional<QByteArray> encode(const std::vector<PagePicture>& pages, QString* error) {
    if (pages.size() > static_cast<std::size_t>(kMaxPages)) {
        setError(error, QStringLiteral("Too many pages to save (%1)").arg(pages.size()));
        return std::nullopt;
    }
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    useFixedFormat(out);
    out << static_cast<quint32>(pages.size());
    int number = 0;
    for (const PagePicture& page : pages) {
        ++number;
        if (!sizeIsSane(page.sizePx.width(), page.sizePx.height(), page.dpi) ||
            !shapeIsClose(page.sizePx, pages.front().sizePx)) {
            setError(error, QStringLiteral("Page %1 cannot be saved").arg(number));
            return std::nullopt;
        }
        QString why;
        const auto drawing = pagerecording::record(page.picture, page.sizePx, &why);
        if (!drawing) {
            setError(error, QStringLiteral("Page %1 cannot be saved: %2").arg(number).arg(why));
            return std::nullopt;
        }
        QByteArray data;
        QDataStream drawingOut(&data, QIODevice::WriteOnly);
        useFixedFormat(drawingOut);
        savedpagedrawing::write(drawingOut, *drawing);
        if (drawingOut.status() != QDataStream::Ok || data.size() > kMaxPictureBytes) {
            setError(error, QStringLiteral("Page %1 cannot be saved").arg(number));
            return std::nullopt;
        }
        out << static_cast<qint32>(page.sizePx.width()) << static_cast<qint32>(page.sizePx.height())
            << page.dpi << static_cast<quint32>(data.size());
        out.writeRawData(data.constData(), static_cast<int>(data.size()));
    }
    if (out.status() != QDataStream::Ok ||
        kHeaderBytes + body.size() + kHashBytes > kMaxFileBytes) {
        setError(error, QStringLiteral("The pages are too large to be saved"));
        return std::nullopt;
    }

    QByteArray file;
    QDataStream header(&file, QIODevice::WriteOnly);
    useFixedFormat(header);
    header.writeRawData(kMagic, kMagicBytes);
    header << kFormatVersion << static_cast<quint64>(body.size());
    file.append(body);
    file.append(sha256(body));
    return file;
}

std::optional<std::vector<PagePicture>> decode(const QByteArray& data, QString* error) {
    const QString notSaved = QStringLiteral("The file is not a saved report");
    const QString damaged = QStringLiteral("The saved report is damaged");
    if (data.size() < kMagicBytes ||
        QByteArrayView(data).first(kMagicBytes) != QByteArrayView(kMagic, kMagicBytes)) {
        setError(error, notSaved);
        return std::nullopt;
    }
    if (data.size() > kMaxFileBytes) {
        setError(error, QStringLiteral("The file is too large to be a saved report"));
        return std::nullopt;
    }
    if (data.size() < kHeaderBytes) {
        setError(error, QStringLiteral("The saved report is incomplete"));
        return std::nullopt;
    }
    QDataStream header(data);
    useFixedFormat(header);
    header.skipRawData(kMagicBytes);
    quint32 version = 0;
    quint64 bodyBytes = 0;
    header >> version >> bodyBytes;
    if (version != kFormatVersion) {
        setError(error, QStringLiteral(
                            "The saved report has a format this program cannot read (version %1)")
                            .arg(version));
        return std::nullopt;
    }
    const quint64 available = static_cast<quint64>(data.size() - kHeaderBytes);
    if (available < kHashBytes || bodyBytes > available - kHashBytes) {
        setError(error, QStringLiteral("The saved report is incomplete"));
        return std::nullopt;
    }
    if (bodyBytes < available - kHashBytes) {
        setError(error, damaged);
        return std::nullopt;
    }
    const QByteArrayView body = QByteArrayView(data).sliced(kHeaderBytes, bodyBytes);
    const QByteArrayView hash = QByteArrayView(data).last(kHashBytes);
    if (sha256(body) != hash) {
        setError(error, damaged);
        return std::nullopt;
    }

    const QByteArray bodyCopy = body.toByteArray();
    QDataStream in(bodyCopy);
    useFixedFormat(in);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count == 0 || count > static_cast<quint32>(kMaxPages)) {
        setError(error,
                 QStringLiteral("The saved report holds an invalid page count (%1)").arg(count));
        return std::nullopt;
    }
    std::vector<PagePicture> pages;
    pages.reserve(count);
    for (quint32 number = 1; number <= count; ++number) {
        const QString pageDamaged =
            QStringLiteral("Page %1 of the saved report is damaged").arg(number);
        qint32 widthPx = 0;
        qint32 heightPx = 0;
        double dpi = 0;
        quint32 length = 0;
        in >> widthPx >> heightPx >> dpi >> length;
        if (in.status() != QDataStream::Ok || !sizeIsSane(widthPx, heightPx, dpi) ||
            (!pages.empty() && !shapeIsClose(QSize(widthPx, heightPx), pages.front().sizePx)) ||
            length == 0 || length > kMaxPictureBytes ||
            length > static_cast<quint64>(in.device()->bytesAvailable())) {
            setError(error, pageDamaged);
            return std::nullopt;
        }
        QByteArray drawingData(static_cast<qsizetype>(length), Qt::Uninitialized);
        if (in.readRawData(drawingData.data(), static_cast<int>(length)) !=
            static_cast<int>(length)) {
            setError(error, pageDamaged);
            return std::nullopt;
        }
        const auto drawing = savedpagedrawing::read(drawingData);
        auto picture =
            drawing ? pagerecording::toPicture(*drawing, QSize(widthPx, heightPx)) : std::nullopt;
        if (!picture) {
            setError(error, pageDamaged);
            return std::nullopt;
        }
        pages.push_back(PagePicture{std::move(*picture), QSize(widthPx, heightPx), dpi});
    }
    if (!in.atEnd()) {
        setError(error, damaged);
        return std::nullopt;
    }
    return pages;
}

bool write(const QString& fileName, const std::vector<PagePicture>& pages, QString* error) {
    const auto data = encode(pages, error);
    if (!data) return false;
    QSaveFile file(fileName);
    // Unbuffered: a buffered write that fails only when commit() flushes it goes unreported, and
    // the cut-short file would replace the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        setError(error,
                 QStringLiteral("The report could not be saved: %1").arg(file.errorString()));
        return false;
    }
    // A short write is not an error of its own; writing the rest again gives the reason.
    qint64 written = 0;
    while (written < data->size()) {
        const qint64 n = file.write(data->constData() + written, data->size() - written);
        if (n <= 0) break;
        written += n;
    }
    if (written != data->size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        setError(error, QStringLiteral("The report could not be saved: %1").arg(reason));
        return false;
    }
    if (!file.commit()) {
        setError(error,
                 QStringLiteral("The report could not be saved: %1").arg(file.errorString()));
        return false;
    }
    return true;
}

std::optional<std::vector<PagePicture>> read(const QString& fileName, QString* error) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("The file could not be read: %1").arg(file.errorString()));
        return std::nullopt;
    }
    // Size first: a huge file is refused before anything of it is read.
    if (file.size() > kMaxFileBytes) {
        setError(error, QStringLiteral("The file is too large to be a saved report"));
        return std::nullopt;
    }
    const QByteArray data = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        setError(error, QStringLiteral("The file could not be read: %1").arg(file.errorString()));
        return std::nullopt;
    }
    return decode(data, error);
}

std::optional<PaperMatch> paperOfPage(const PagePicture& page) {
    if (!(page.dpi > 0)) return std::nullopt;
    const double widthTenths = page.sizePx.width() * measures::kTenthsPerInch / page.dpi;
    const double lengthTenths = page.sizePx.height() * measures::kTenthsPerInch / page.dpi;
    return matchPaper(widthTenths, lengthTenths, kPaperTolerance);
}

}  // namespace SavedPages
