#include "preview/ChosenPrinter.h"

#include <QPrinterInfo>

bool printerListed(const QStringList& names, int index) {
    return index >= 0 && index < names.size();
}

QString defaultPrinterChoice(const QStringList& names) {
    if (names.isEmpty()) return {};
    // A default that names no installed queue (a stale setting) is no choice.
    const QString fallback = QPrinterInfo::defaultPrinterName();
    return names.contains(fallback) ? fallback : names.first();
}

QString chosenPrinterName(const QStringList& names, int index) {
    return printerListed(names, index) ? names.at(index) : defaultPrinterChoice(names);
}

int printerIndexOf(const QStringList& names, const QString& name) {
    return static_cast<int>(names.indexOf(name));
}
