#include "preview/ChosenPrinter.h"

#include <QList>

QPrinterInfo chosenPrinter(int index) {
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (index >= 0 && index < printers.size()) return printers.at(index);
    QPrinterInfo chosen = QPrinterInfo::defaultPrinter();
    if (chosen.isNull() && !printers.isEmpty()) chosen = printers.first();
    return chosen;
}
