#pragma once

#include <QStringList>

// Named values of a report: names and the expression text of their initial values.
struct TQRFunctions {
    QStringList Strings{"PAGENUMBER", "COLUMNNUMBER", "REPORTTITLE"};
    QStringList DATA{"0", "0", "''"};
};
