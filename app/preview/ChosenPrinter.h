#pragma once

#include <QPrinterInfo>

// A report's chosen printer by its position among the installed ones. -1, or a position no
// longer in the list, is the default printer, or the first one when none is the default; a
// null info when no printer is installed.
QPrinterInfo chosenPrinter(int index);
