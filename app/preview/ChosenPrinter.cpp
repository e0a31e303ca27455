/*
 * Turns a report's printer index into a queue name and back. An index outside the list falls back
 * to the default choice, so the printing system is asked only then.
 */
#include "preview/ChosenPrinter.h"

#include <QPrinterInfo>

bool printerListed(const QStringList& names, int index) {
    return index >= 0 && index < names.size();
}

QString defaultPrinterChoice(const QStringList& names, const QString& defaultName) {
    if (names.isEmpty()) return {};
    // A default that names no installed queue (a stale setting) is no choice.
    return names.contains(defaultName) ? defaultName : names.first();
}

QString defaultPrinterChoice(const QStringList& names) {
    // Returns before the printing system is asked, as no answer could name an installed queue.
    if (names.isEmpty()) return {};
    return defaultPrinterChoice(names, QPrinterInfo::defaultPrinterName());
}

QString chosenPrinterName(const QStringList& names, int index) {
    return printerListed(names, index) ? names.at(index) : defaultPrinterChoice(names);
}

int printerIndexOf(const QStringList& names, const QString& name) {
    return static_cast<int>(names.indexOf(name));
}
