/*
 * Turns pages into the bytes of a saved report and back, and moves those bytes to and from disk.
 * Saving goes through encode, which checks each page and writes it into a body, and fileOf, which
 * adds the header and the hash; write then stores the result. Loading runs the other way: read
 * fetches the bytes, and decode checks header, length and hash before it takes the pages apart.
 * Each run of encode or decode uses one Budget for all its pages. A failure returns nothing, or
 * false, with a message in error, which may be null.
 */
#include "preview/SavedPages.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include "preview/BigEndianBytes.h"
#include "preview/SavedPageDrawing.h"
#include "report/Measures.h"

namespace SavedPages {

namespace {

constexpr char kMagic[8] = {'\x89', 'P', 'T', 'Q', 'R', 'P', '\r', '\n'};
constexpr qint64 kMagicBytes = sizeof(kMagic);
// This makes 20 bytes, so with the hash a file has at least 52.
constexpr qint64 kHeaderBytes = kMagicBytes + 4 + 8;  // magic, version, body length
constexpr qint64 kHashBytes = 32;
constexpr double kPaperTolerance = 10;  // tenths: 1 mm

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

QByteArray sha256(QByteArrayView data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

// A page is shown at its paper's size, so its paper is bounded as a layout's is: a few pixels at
// a low resolution would otherwise stand for a sheet that no zoomed picture can hold.
bool sizeIsSane(int widthPx, int heightPx, double dpi) {
    // The isfinite test is needed for NaN, for which both comparisons of dpi are false.
    if (widthPx <= 0 || heightPx <= 0 || widthPx > kMaxPagePx || heightPx > kMaxPagePx ||
        !std::isfinite(dpi) || dpi < kMinDpi || dpi > kMaxDpi)
        return false;
    // The checks above keep dpi from being zero here. As an example, 1000 px at 1 dpi stand for
    // 1000 inches, or 25.4 m of paper.
    const double longestTenths = std::max(widthPx, heightPx) * measures::kTenthsPerInch / dpi;
    return longestTenths <= measures::kMaxTenths;
}

// Of two sane sizes.
bool shapeIsClose(QSize page, QSize first) {
    // Compares the two ratios by their quotient, so wider and taller count alike. Against a square
    // first page, 800 x 100 gives 8 and passes, while 900 x 100 gives 9 and 100 x 900 gives 1/9,
    // and both fail. The casts avoid integer division.
    const double change =
        (double(page.width()) / page.height()) / (double(first.width()) / first.height());
    return change <= kMaxShapeChange && change >= 1 / kMaxShapeChange;
}

// The page number appears only for an excess of a single page; decode passes 0 when the page count
// itself is too high.
QString readMessage(Excess excess, int page) {
    if (isPageExcess(excess))
        return QStringLiteral("Page %1 of the saved report holds %2")
            .arg(page)
            .arg(excessText(excess));
    return QStringLiteral("The saved report holds %1").arg(excessText(excess));
}

QString saveMessage(Excess excess, int page) {
    if (isPageExcess(excess))
        return QStringLiteral("Page %1 cannot be saved: it holds %2")
            .arg(page)
            .arg(excessText(excess));
    return QStringLiteral("The pages are too large to be saved: they hold %1")
        .arg(excessText(excess));
}

}  // namespace

QByteArray fileOf(QByteArrayView body) {
    QByteArray file;
    file.reserve(kHeaderBytes + body.size() + kHashBytes);
    file.append(kMagic, kMagicBytes);
    BigEndianWriter out(file);
    out.put(kFormatVersion);
    out.put(quint64(body.size()));
    file.append(body);
    // The hash covers the body alone. A changed header is left to decode's checks of magic,
    // version and length.
    file.append(sha256(body));
    return file;
}

std::optional<QByteArray> encode(const std::vector<PagePicture>& pages, QString* error) {
    if (pages.size() > static_cast<std::size_t>(kMaxPages)) {
        setError(error, QStringLiteral("Too many pages to save (%1)").arg(pages.size()));
        return std::nullopt;
    }
    QByteArray body;
    BigEndianWriter out(body);
    out.put(quint32(pages.size()));
    Budget budget;
    int number = 0;
    for (const PagePicture& page : pages) {
        ++number;
        // The order matters: sizeIsSane rules out a zero height before shapeIsClose divides by it.
        // The first page is compared with itself, which gives 1, and by the second page front()
        // has passed these checks.
        if (!page.drawing || !sizeIsSane(page.sizePx.width(), page.sizePx.height(), page.dpi) ||
            !shapeIsClose(page.sizePx, pages.front().sizePx)) {
            setError(error, QStringLiteral("Page %1 cannot be saved").arg(number));
            return std::nullopt;
        }
        // The page's own limits come first, then the totals of the file. Both must pass before the
        // page is written, because the writing narrows counts to 16 bits and does not check them.
        auto excess = pageExcess(*page.drawing, page.sizePx, &budget.metrics());
        if (!excess) excess = budget.addDrawing(*page.drawing);
        if (excess) {
            setError(error, saveMessage(*excess, number));
            return std::nullopt;
        }
        out.put(qint32(page.sizePx.width()));
        out.put(qint32(page.sizePx.height()));
        out.put(page.dpi);
        savedpagedrawing::write(out, *page.drawing);
    }
    // The same limit on the whole file that read and decode apply, header and hash included.
    if (kHeaderBytes + body.size() + kHashBytes > kMaxFileBytes) {
        setError(error, QStringLiteral("The pages are too large to be saved"));
        return std::nullopt;
    }
    return fileOf(body);
}

std::optional<std::vector<PagePicture>> decode(QByteArrayView data, QString* error) {
    const QString notSaved = QStringLiteral("The file is not a saved report");
    const QString damaged = QStringLiteral("The saved report is damaged");
    // Tested before the size, so that a foreign file is called that however large it is.
    if (data.size() < kMagicBytes ||
        data.first(kMagicBytes) != QByteArrayView(kMagic, kMagicBytes)) {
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
    BigEndianReader header(data.sliced(kMagicBytes, kHeaderBytes - kMagicBytes));
    const quint32 version = header.get<quint32>();
    const quint64 bodyBytes = header.get<quint64>();
    if (version < kFormatVersion) {
        setError(error, QStringLiteral("The saved report has an older format that this program "
                                       "no longer reads (version %1)")
                            .arg(version));
        return std::nullopt;
    }
    if (version != kFormatVersion) {
        setError(error, QStringLiteral(
                            "The saved report has a format this program cannot read (version %1)")
                            .arg(version));
        return std::nullopt;
    }
    const quint64 available = static_cast<quint64>(data.size() - kHeaderBytes);
    // The first test keeps the unsigned subtraction from wrapping round. The length from the file
    // is compared and never added to, since it may be any 64-bit number. A file of 152 bytes has
    // 132 after the header, so its body must be exactly 100: a stated 101 is incomplete, and 99 is
    // damaged.
    if (available < kHashBytes || bodyBytes > available - kHashBytes) {
        setError(error, QStringLiteral("The saved report is incomplete"));
        return std::nullopt;
    }
    if (bodyBytes < available - kHashBytes) {
        setError(error, damaged);
        return std::nullopt;
    }
    const QByteArrayView body = data.sliced(kHeaderBytes, qsizetype(bodyBytes));
    // A match shows that the body agrees with its checksum, not that its counts and values are in
    // range; these are still checked one by one below.
    if (sha256(body) != data.last(kHashBytes)) {
        setError(error, damaged);
        return std::nullopt;
    }

    BigEndianReader in(body);
    const quint32 count = in.get<quint32>();
    if (!in.ok() || count == 0) {
        setError(error,
                 QStringLiteral("The saved report holds an invalid page count (%1)").arg(count));
        return std::nullopt;
    }
    if (count > static_cast<quint32>(kMaxPages)) {
        setError(error, readMessage(Excess::Pages, 0));
        return std::nullopt;
    }
    Budget budget;
    std::vector<PagePicture> pages;
    for (quint32 n = 1; n <= count; ++n) {
        // Fits an int because count was held to kMaxPages above.
        const int number = int(n);
        const QString pageDamaged =
            QStringLiteral("Page %1 of the saved report is damaged").arg(number);
        const qint32 widthPx = in.get<qint32>();
        const qint32 heightPx = in.get<qint32>();
        const double dpi = in.get<double>();
        if (!in.ok() || !sizeIsSane(widthPx, heightPx, dpi) ||
            (!pages.empty() && !shapeIsClose(QSize(widthPx, heightPx), pages.front().sizePx))) {
            setError(error, pageDamaged);
            return std::nullopt;
        }
        if (const auto excess = budget.addPage()) {
            setError(error, readMessage(*excess, number));
            return std::nullopt;
        }
        // Goes on from where the page's size and dpi ended and leaves the reader at the next page,
        // so the pages must be read in order.
        auto drawing = savedpagedrawing::read(in, QSize(widthPx, heightPx), budget);
        if (const auto* refusal = std::get_if<savedpagedrawing::Refusal>(&drawing)) {
            // A refusal without an excess means that the bytes were wrong, not that there was too
            // much.
            setError(error, refusal->excess ? readMessage(*refusal->excess, number) : pageDamaged);
            return std::nullopt;
        }
        pages.push_back(PagePicture{std::make_shared<const pagedrawing::PageDrawing>(
                                        std::move(std::get<pagedrawing::PageDrawing>(drawing))),
                                    QSize(widthPx, heightPx), dpi});
    }
    // Bytes left after the last page mean that the page count and the contents disagree, even when
    // the hash matches.
    if (!in.atEnd()) {
        setError(error, damaged);
        return std::nullopt;
    }
    return pages;
}

bool write(const QString& fileName, const std::vector<PagePicture>& pages, QString* error) {
    const auto data = encode(pages, error);
    if (!data) return false;
    // QSaveFile writes to a temporary file, and the named file is replaced only by commit().
    // Leaving early drops what was written.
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
        // Taken before cancelWriting, which puts an error text of its own in place of the reason.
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
    const auto unreadable = [&](const QString& why) {
        setError(error, QStringLiteral("The file could not be read: %1").arg(why));
        return std::nullopt;
    };
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return unreadable(file.errorString());
    // Size first: a huge file is refused before anything of it is read.
    const qint64 size = file.size();
    if (size > kMaxFileBytes) {
        setError(error, QStringLiteral("The file is too large to be a saved report"));
        return std::nullopt;
    }
    // The bytes start out unset, which holds only because a read that falls short is refused below
    // before decode sees the buffer.
    QByteArray data(size, Qt::Uninitialized);
    qint64 got = 0;
    // A read may deliver less than was asked for, so the loop goes on until the size is reached or
    // nothing more comes.
    while (got < size) {
        const qint64 n = file.read(data.data() + got, size - got);
        if (n <= 0) break;
        got += n;
    }
    if (file.error() != QFileDevice::NoError) return unreadable(file.errorString());
    // What the size said must be all there is.
    char more = 0;
    // Asks for one byte beyond the size: 0 means the end was reached, 1 that the file has grown
    // and -1 an error, and the last two are refused.
    if (got != size || file.read(&more, 1) != 0)
        return unreadable(QStringLiteral("it changed while it was read"));
    return decode(data, error);
}

std::optional<PaperMatch> paperOfPage(const PagePicture& page) {
    // Written as a negation so that NaN is turned away along with zero and negative values.
    if (!(page.dpi > 0)) return std::nullopt;
    // A page of 2100 x 2970 px at 254 dpi comes to 2100 x 2970 tenths, or 210 x 297 mm, which is
    // A4.
    const double widthTenths = page.sizePx.width() * measures::kTenthsPerInch / page.dpi;
    const double lengthTenths = page.sizePx.height() * measures::kTenthsPerInch / page.dpi;
    return matchPaper(widthTenths, lengthTenths, kPaperTolerance);
}

}  // namespace SavedPages
