#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

#include "report/DescriptionReader.h"
#include "report/OutputPaper.h"
#include "report/ReportBuilder.h"
#include "report/TQuickRep.h"

// The three built-in forms, with the zoom the maximised preview shows each at by default
// (zoom to width on a 1024-pixel-wide screen).
struct BenchForm {
    const char* file;
    const char* label;
    int previewZoom;
};

inline constexpr BenchForm kBenchForms[] = {
    {"qPrescricaoMedica.xml", "PrescricaoMedica", 81},
    {"QuickRep6.xml", "EvolucaoEnfermagem", 112},
    {"QuickRep1.xml", "EvolucaoMedica", 112},
};

// A form read and built from the built-in layouts as the main window builds it.
inline std::unique_ptr<TQuickRep> loadBenchForm(const QString& fileName) {
    const auto stored = DescriptionReader(QStringLiteral(":/layouts")).readFile(fileName);
    if (!stored.ok()) throw std::runtime_error(stored.error.toString().toStdString());
    auto built = buildReport(*stored.value);
    if (!built.ok()) throw std::runtime_error(built.error.toString().toStdString());
    return std::move(*built.value);
}

// The paper a page picture of the form is recorded on when the printer takes the form's own.
inline OutputPaper formPaper(const TQuickRep& report) {
    return OutputPaper::of(report.Page.paperSize(), report.Page.orientation());
}
