#pragma once

#include <cups/cups.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>

#include "RenderHelpers.h"

// The private CUPS scheduler of the test run (tools/cups-test-scheduler.sh): queues
// PrelarioPDF (cups-pdf, the default) and PrelarioRaw (raw; the submitted document stays in
// the spool as d<job>-001).

// Skips where the run started no scheduler; fails under CI, which must run every such test.
#define REQUIRE_CUPS_SCHEDULER()                                                  \
    do {                                                                          \
        const QString problem = printing_fixtures::schedulerProblem();            \
        if (!problem.isEmpty() && printing_fixtures::underCi())                   \
            QFAIL(qPrintable(problem + QLatin1String(", and CI must run this"))); \
        if (!problem.isEmpty()) QSKIP(qPrintable(problem));                       \
    } while (false)

namespace printing_fixtures {

// As tools/run-tests.sh reads the CI variable.
inline bool underCi() {
    const QByteArray ci = qgetenv("CI");
    return !ci.isEmpty() && ci != "false" && ci != "0";
}

// Why the run's scheduler cannot be used; empty when something answers on its socket.
inline QString schedulerProblem() {
    if (qEnvironmentVariableIsEmpty("PRELARIO_CUPS_DIR") ||
        qEnvironmentVariableIsEmpty("CUPS_SERVER"))
        return QStringLiteral(
            "no CUPS test scheduler: PRELARIO_CUPS_DIR or CUPS_SERVER is not set");
    const QByteArray socketPath = qgetenv("CUPS_SERVER");
    sockaddr_un address{};
    if (!socketPath.startsWith('/') || socketPath.size() >= qsizetype(sizeof address.sun_path))
        return QStringLiteral("CUPS_SERVER=%1 is not the test scheduler's socket")
            .arg(QString::fromLocal8Bit(socketPath));
    address.sun_family = AF_UNIX;
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answers =
        fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    if (!answers)
        return QStringLiteral("nothing answers on the CUPS test scheduler's socket %1")
            .arg(QString::fromLocal8Bit(socketPath));
    return {};
}

inline const QString kPdfQueue = QStringLiteral("PrelarioPDF");
inline const QString kRawQueue = QStringLiteral("PrelarioRaw");

inline QString cupsDir() { return qEnvironmentVariable("PRELARIO_CUPS_DIR"); }

inline int printerIndex(const QString& name) {
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    for (qsizetype i = 0; i < printers.size(); ++i)
        if (printers.at(i).printerName() == name) return static_cast<int>(i);
    return -1;
}

// The document the raw queue kept, exactly as the program sent it.
inline QString spooledDocument(int jobId) {
    return cupsDir() + QStringLiteral("/spool/d%1-001").arg(jobId, 5, 10, QLatin1Char('0'));
}

// The attributes of a job, asked of the scheduler. Null when it does not know the job.
class JobAttributes {
public:
    explicit JobAttributes(int jobId) {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        const QByteArray uri = QByteArray("ipp://localhost/jobs/") + QByteArray::number(jobId);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        response_ = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/");
        if (response_ && ippGetStatusCode(response_) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            ippDelete(response_);
            response_ = nullptr;
        }
    }
    ~JobAttributes() { ippDelete(response_); }
    JobAttributes(const JobAttributes&) = delete;
    JobAttributes& operator=(const JobAttributes&) = delete;

    bool known() const { return response_ != nullptr; }
    std::optional<int> integer(const char* name) const {
        if (!response_) return std::nullopt;
        ipp_attribute_t* attr = ippFindAttribute(response_, name, IPP_TAG_ZERO);
        if (!attr) return std::nullopt;
        return ippGetInteger(attr, 0);
    }
    std::optional<bool> boolean(const char* name) const {
        if (!response_) return std::nullopt;
        ipp_attribute_t* attr = ippFindAttribute(response_, name, IPP_TAG_BOOLEAN);
        if (!attr) return std::nullopt;
        return ippGetBoolean(attr, 0) != 0;
    }
    QString text(const char* name) const {
        if (!response_) return {};
        ipp_attribute_t* attr = ippFindAttribute(response_, name, IPP_TAG_ZERO);
        if (!attr) return {};
        const char* value = ippGetString(attr, 0, nullptr);
        return value ? QString::fromUtf8(value) : QString();
    }

private:
    ipp_t* response_ = nullptr;
};

// Copies a job asks for: the "copies" attribute, 1 when it has none.
inline int jobCopies(int jobId) { return JobAttributes(jobId).integer("copies").value_or(1); }

// Whether any job of the scheduler carries this name.
inline bool jobNamed(const QString& title) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    bool found = false;
    for (int i = 0; i < count; ++i)
        if (jobs[i].title && QString::fromUtf8(jobs[i].title) == title) found = true;
    cupsFreeJobs(count, jobs);
    return found;
}

// Waits (bounded) for a job to end; its final state, or 0 when the time ran out.
inline int waitForJobEnd(int jobId, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const int state = JobAttributes(jobId).integer("job-state").value_or(0);
        if (state >= IPP_JSTATE_CANCELED) return state;
        QThread::msleep(100);
    }
    return 0;
}

// The PDF that the cups-pdf queue wrote for a job, once the job has ended.
inline QString pdfQueueOutput(int jobId) {
    if (waitForJobEnd(jobId) != IPP_JSTATE_COMPLETED) return {};
    const QDir out(cupsDir() + QStringLiteral("/pdf"));
    const QStringList files =
        out.entryList({QStringLiteral("*-job_%1.pdf").arg(jobId)}, QDir::Files);
    return files.isEmpty() ? QString() : out.filePath(files.constFirst());
}

struct PdfInfo {
    int pages = 0;
    double widthPt = 0;
    double heightPt = 0;
    QString title;
};

inline std::optional<PdfInfo> pdfInfo(const QString& file) {
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {file});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return std::nullopt;
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    PdfInfo info;
    const auto pages =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(text);
    const auto size = QRegularExpression(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                         QRegularExpression::MultilineOption)
                          .match(text);
    if (!pages.hasMatch() || !size.hasMatch()) return std::nullopt;
    info.pages = pages.captured(1).toInt();
    info.widthPt = size.captured(1).toDouble();
    info.heightPt = size.captured(2).toDouble();
    info.title =
        QRegularExpression(QStringLiteral("^Title:\\s+(.*)$"), QRegularExpression::MultilineOption)
            .match(text)
            .captured(1)
            .trimmed();
    return info;
}

// One page of a PDF rasterised without smoothing, one device pixel per raster pixel from the
// top-left corner: black and white only.
inline QImage rasterisePage(const QString& file, int dpi, int page = 1) {
    QTemporaryDir dir;
    if (!dir.isValid()) return {};
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QProcess process;
    process.start(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-mono"), QStringLiteral("-aa"),
         QStringLiteral("no"), QStringLiteral("-aaVector"), QStringLiteral("no"),
         QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
         QStringLiteral("-singlefile"), file, prefix});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) return {};
    QImageReader reader(prefix + QStringLiteral(".pbm"));
    reader.setAllocationLimit(0);
    return reader.read();
}

inline bool ink(const QImage& image, int x, int y) {
    return image.valid(x, y) && qGray(image.pixel(x, y)) < 128;
}

// Share of the columns from..to of a row that carry ink.
inline double inkShareOfRow(const QImage& image, int y, int from, int to) {
    int count = 0;
    for (int x = from; x <= to; ++x) count += ink(image, x, y) ? 1 : 0;
    return to >= from ? double(count) / (to - from + 1) : 0;
}

// The smallest rectangle holding all ink inside an area; null when there is none.
inline QRect inkBounds(const QImage& image, const QRect& area) {
    return pixelBounds(image, area, [&](int x, int y) { return ink(image, x, y); });
}

// ---- answering the print dialog from a timer ----

// Runs `answer` on the next visible modal dialog of the class named (bounded wait).
inline void answerNextModal(const char* className, std::function<void(QDialog*)> answer,
                            int attempts = 200) {
    QTimer::singleShot(25, qApp, [className, answer = std::move(answer), attempts]() mutable {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal && modal->isVisible() &&
            qstrcmp(modal->metaObject()->className(), className) == 0) {
            answer(modal);
        } else if (attempts > 0) {
            answerNextModal(className, std::move(answer), attempts - 1);
        } else {
            qWarning("no modal %s appeared", className);
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
        }
    });
}

struct DialogChoices {
    std::optional<int> copies;
    std::optional<bool> collate;
    std::optional<std::pair<int, int>> range;             // from, to; nothing: all pages
    QString printer;                                      // empty: keep the one shown
    std::optional<QPageLayout::Orientation> orientation;  // through the printer's properties
    bool accept = true;
};

inline DialogChoices cancelWithoutChanges() {
    DialogChoices choices;
    choices.accept = false;
    return choices;
}

// Turns the orientation in the printer's properties dialog, then goes on with `then`.
inline void chooseOrientation(QPrintDialog* dialog, QPageLayout::Orientation orientation,
                              std::function<void()> then) {
    answerNextModal("QPrintPropertiesDialog", [orientation, then](QDialog* properties) {
        const char* name = orientation == QPageLayout::Landscape ? "landscape" : "portrait";
        if (auto* radio = properties->findChild<QRadioButton*>(QLatin1String(name))) radio->click();
        properties->accept();
        QTimer::singleShot(0, qApp, then);
    });
    if (auto* button = dialog->findChild<QAbstractButton*>(QStringLiteral("properties")))
        button->click();
}

// Fills the next print dialog with the choices and confirms or cancels it. `inspect`, when
// given, sees the dialog as it opened, before anything is changed.
inline void answerPrintDialog(DialogChoices choices,
                              std::function<void(QPrintDialog*)> inspect = {}) {
    answerNextModal("QPrintDialog", [choices, inspect](QDialog* modal) {
        auto* dialog = static_cast<QPrintDialog*>(modal);
        if (inspect) inspect(dialog);
        if (!choices.printer.isEmpty())
            if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("printers")))
                combo->setCurrentIndex(combo->findText(choices.printer));
        if (choices.copies)
            if (auto* spin = dialog->findChild<QSpinBox*>(QStringLiteral("copies")))
                spin->setValue(*choices.copies);
        if (choices.collate)
            if (auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("collate")))
                box->setChecked(*choices.collate);
        if (choices.range) {
            if (auto* radio = dialog->findChild<QRadioButton*>(QStringLiteral("printRange")))
                radio->setChecked(true);
            if (auto* from = dialog->findChild<QSpinBox*>(QStringLiteral("from")))
                from->setValue(choices.range->first);
            if (auto* to = dialog->findChild<QSpinBox*>(QStringLiteral("to")))
                to->setValue(choices.range->second);
        }
        const auto finish = [dialog, accept = choices.accept] {
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        };
        if (choices.orientation)
            chooseOrientation(dialog, *choices.orientation, finish);
        else
            finish();
    });
}

}  // namespace printing_fixtures
