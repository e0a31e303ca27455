/*
 * Translates a QPrinter's settings into CUPS name and value pairs, and hands a finished file with
 * such pairs to the scheduler. submit() reports through its Result: a positive job id, or zero
 * with a text that comes from the empty selection, the failed library load or the refused job. The
 * C strings CUPS receives are borrowed from the caller's option list and from local byte arrays,
 * which must all stay unchanged until the print call returns.
 */
#include "preview/CupsPrintJob.h"

#include <QPrinter>
#include <vector>

#include "preview/CupsLibrary.h"
#include "preview/PrintingSystem.h"

namespace CupsPrintJob {

namespace {

// A function-local static gives submit() and the setter one shared hook; an empty one is skipped.
std::function<void()>& beforeSubmit() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

Options optionsFor(const QPrinter& printer) {
    Options options;
    const auto add = [&options](const char* name, const QByteArray& value) {
        options.append(qMakePair(QByteArray(name), value));
    };
    const QPageLayout layout = printer.pageLayout();
    add("media", layout.pageSize().key().toUtf8());
    const int copies = printer.copyCount();
    // Three collated copies give copies=3 and Collate=True; a single copy sends neither option.
    if (copies > 1) {
        add("copies", QByteArray::number(copies));
        if (printer.collateCopies()) add("Collate", "True");
    }
    switch (printer.duplex()) {
        case QPrinter::DuplexNone:
            add("sides", "one-sided");
            break;
        case QPrinter::DuplexAuto:
            // Automatic duplex follows the page as it lies: portrait turns on the long edge,
            // landscape on the short one.
            add("sides", layout.orientation() == QPageLayout::Portrait
                             ? QByteArray("two-sided-long-edge")
                             : QByteArray("two-sided-short-edge"));
            break;
        case QPrinter::DuplexLongSide:
            add("sides", "two-sided-long-edge");
            break;
        case QPrinter::DuplexShortSide:
            add("sides", "two-sided-short-edge");
            break;
    }
    // A flag with an empty value, left out altogether for portrait.
    if (layout.orientation() == QPageLayout::Landscape) add("landscape", QByteArray());
    return options;
}

Result submit(const QString& printerName, const QString& documentFile, const QString& title,
              const Options& options) {
    Result result;
    // "office/draft" gives "office"; a name that is empty or starts with the slash gives an empty
    // queue and is refused.
    const QByteArray queue = printerName.section(u'/', 0, 0).toUtf8();
    if (queue.isEmpty()) {
        result.error = QStringLiteral("No printer is selected");
        return result;
    }
    std::vector<cups_option_t> cupsOptions;
    cupsOptions.reserve(static_cast<std::size_t>(options.size()));
    // The pairs are bound by reference, so the pointers lead into the caller's list and not into
    // temporary copies. The casts are needed because cups_option_t holds non-const pointers.
    for (const auto& [name, value] : options)
        cupsOptions.push_back(
            {const_cast<char*>(name.constData()), const_cast<char*>(value.constData())});

    const QByteArray file = documentFile.toLocal8Bit();
    const QByteArray jobTitle = title.toUtf8();
    if (beforeSubmit()) beforeSubmit()();
    const CupsLibrary* cups = CupsLibrary::get();
    if (!cups) {
        result.error = CupsLibrary::loadError();
        return result;
    }
    result.jobId = cups->cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.constData(), file.constData(),
                                        jobTitle.constData(), static_cast<int>(cupsOptions.size()),
                                        cupsOptions.empty() ? nullptr : cupsOptions.data());
    if (result.jobId <= 0) {
        result.jobId = 0;
        // A scheduler gone away leaves only the local error behind ("No such file or
        // directory"): say what is wrong instead. Otherwise its own answer tells.
        const char* last = cups->cupsLastErrorString();  // copied: the check below replaces it
        const QString text = last && *last
                                 ? QString::fromUtf8(last)
                                 : QStringLiteral("The printing system did not take the job");
        result.error = PrintingSystem::unreachable().value_or(text);
    }
    return result;
}

void setBeforeSubmitHook(std::function<void()> hook) { beforeSubmit() = std::move(hook); }

}  // namespace CupsPrintJob
