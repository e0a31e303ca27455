#pragma once

#include <QString>
#include <QStringList>

// The installed printers' names come in the printing system's order, that of
// QPrinterInfo::availablePrinters(); a report's printer index is a position in it. Only the
// names are asked for: a full printer list makes a print device for every queue.

// The printer that a report with no valid printer index prints on: the default printer, or
// the first one when none of the installed ones is the default; empty when none is installed.
QString defaultPrinterChoice(const QStringList& names, const QString& defaultName);
// The same, asking the printing system for its default.
QString defaultPrinterChoice(const QStringList& names);

// Whether a report's printer index names one of the installed printers.
bool printerListed(const QStringList& names, int index);

// A report's chosen printer by its position among the names; -1, or a position no longer in
// the list, is the default choice, asked for only then.
QString chosenPrinterName(const QStringList& names, int index);

// The position of a printer among the names; -1 when it is not there.
int printerIndexOf(const QStringList& names, const QString& name);
