#pragma once

#include <QString>

class QWidget;
class TQuickRep;

// The preview's PrintSetup command: the print dialog on the report's chosen printer, and on OK
// the choices stored in the report for every later print and preview of it.
namespace PrinterSetupCommand {

// Shown in the standard error box (which adds the full stop) when no printer is installed.
inline const QString kNoPrinterMessage =
    QStringLiteral("Esta impressora selecionada não é a default");

enum class Outcome {
    Stored,     // confirmed: the report holds the new choices
    Cancelled,  // nothing changed
    Refused,    // the report is busy with a generation: nothing shown, nothing changed
    NoPrinter,  // the printing system lists no printer: nothing shown, nothing changed
};

// pageCount: the pages of the preview's printer object, the limits of the page range.
Outcome run(TQuickRep& report, int pageCount, QWidget* parent);

}  // namespace PrinterSetupCommand
