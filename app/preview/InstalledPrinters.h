#pragma once

#include <QString>
#include <QStringList>

// The queues the printing system lists, in its order and named as Qt names them ("queue" or
// "queue/instance"), and its default among them, from one question to the scheduler: Qt's own
// calls ask once for the names and once more for the default, each some milliseconds.
struct InstalledPrinters {
    QStringList names;
    QString defaultName;  // empty when the system names none
};

// Nothing listed when libcups cannot be loaded or the scheduler cannot be reached.
InstalledPrinters installedPrinters();
