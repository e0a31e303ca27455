// Feeds arbitrary bytes to the stored-description reader and the report builder.
#include <QCoreApplication>

#include "report/DescriptionReader.h"
#include "report/ReportBuilder.h"

// A result's value is dereferenced only after its ok(), so input that the reader or the builder
// refuses ends the run early, still with 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // This constructor copies the bytes, so the fuzzer's own buffer stays untouched.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto stored = DescriptionReader(QStringLiteral(":/layouts")).readData(bytes, "fuzz.xml");
    if (stored.ok()) {
        const auto built = buildReport(*stored.value);
        if (built.ok()) {
            auto& report = **built.value;
            report.setOrientation(TPrinterOrientation::poLandscape);
            (void)report.bandWidthTenths();
        }
    }
    return 0;
}
