/*
 * Reads a stored layout into a description, builds a report from it, and looks labels up by name
 * in the result.
 */
#pragma once

#include <QString>
#include <QTest>
#include <memory>

#include "report/DescriptionReader.h"
#include "report/ReportBuilder.h"
#include "report/TQuickRep.h"

// The built-in form layouts, read and built as the main window does.
inline std::unique_ptr<TQuickRep> loadStoredReport(const QString& fileName) {
    const auto stored = DescriptionReader(QStringLiteral(":/layouts")).readFile(fileName);
    // qFatal ends the program, so the dereference below is reached only with a value.
    if (!stored.ok()) qFatal("%s", qPrintable(stored.error.toString()));
    auto built = buildReport(*stored.value);
    if (!built.ok()) qFatal("%s", qPrintable(built.error.toString()));
    return std::move(*built.value);
}

// The first match in band order wins; the pointer refers into the report, so it must not outlive
// it.
inline const TQRLabel* findLabel(const TQuickRep& report, const QString& name) {
    for (const auto& band : report.Bands)
        for (const auto& item : band.Items)
            if (const auto* label = std::get_if<TQRLabel>(&item); label && label->Name == name)
                return label;
    return nullptr;
}
