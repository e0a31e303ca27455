/*
 * Asks CUPS once for its destinations and copies their names into Qt strings, so that the list
 * CUPS allocated can be freed before returning.
 */
#include "preview/InstalledPrinters.h"

#include "preview/CupsLibrary.h"

InstalledPrinters installedPrinters() {
    InstalledPrinters installed;
    const CupsLibrary* cups = CupsLibrary::get();
    if (!cups) return installed;
    cups_dest_t* dests = nullptr;
    const int count = cups->cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        QString name = QString::fromLocal8Bit(dests[i].name);
        if (dests[i].instance) name += u'/' + QString::fromLocal8Bit(dests[i].instance);
        // The first flagged entry wins; its name already includes the instance, so it equals an
        // entry in names.
        if (dests[i].is_default && installed.defaultName.isEmpty()) installed.defaultName = name;
        installed.names << name;
    }
    cups->cupsFreeDests(count, dests);
    return installed;
}
