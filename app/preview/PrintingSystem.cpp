#include "preview/PrintingSystem.h"

#include "preview/CupsLibrary.h"

namespace PrintingSystem {

namespace {
constexpr int kConnectTimeoutMs = 3000;
}

std::optional<QString> unreachable() {
    const CupsLibrary* cups = CupsLibrary::get();
    if (!cups) return CupsLibrary::loadError();
    const char* server = cups->cupsServer();
    const int port = cups->ippPort();
    http_t* http = cups->httpConnect2(server, port, nullptr, AF_UNSPEC, cups->cupsEncryption(), 1,
                                      kConnectTimeoutMs, nullptr);
    if (http) {
        cups->httpClose(http);
        return std::nullopt;
    }
    // libcups's own text for a failed connection names no place ("Host is down" for a missing
    // socket): name the scheduler instead, a local socket by its path.
    const QString where = server && *server == '/'
                              ? QString::fromLocal8Bit(server)
                              : QStringLiteral("%1:%2").arg(QString::fromUtf8(server)).arg(port);
    return QStringLiteral("The printing system at %1 cannot be reached").arg(where);
}

}  // namespace PrintingSystem
