#pragma once

#include <cups/cups.h>

#include <QString>

// libcups, loaded when printing is first used rather than at launch: linked directly, it and
// its twenty-odd libraries (gnutls among them) would be loaded before the main window shows.
// Qt's own CUPS print support loads the same library when a printer is first asked for, so the
// later cost is nil. Only the calls the program makes are bound; the types are the library's.
class CupsLibrary {
public:
    // The bound library, loaded on the first call (from any thread), or nullptr when it
    // cannot be loaded or lacks one of the calls; loadError() then says why.
    static const CupsLibrary* get();
    static QString loadError();

    decltype(&::cupsServer) cupsServer = nullptr;
    decltype(&::cupsEncryption) cupsEncryption = nullptr;
    decltype(&::ippPort) ippPort = nullptr;
    decltype(&::httpConnect2) httpConnect2 = nullptr;
    decltype(&::httpClose) httpClose = nullptr;
    decltype(&::cupsPrintFile2) cupsPrintFile2 = nullptr;
    decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
    decltype(&::cupsGetDests2) cupsGetDests2 = nullptr;
    decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
};
