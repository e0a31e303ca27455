/*
 * Words the start-up failure box: the kind of the exception in flight, the module and offset of a
 * code address, and the message.
 */
#include "StartupFailure.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdlib>
#include <typeinfo>

namespace startupfailure {

QString text(const QString& kind, const QString& module, quintptr address, const QString& message) {
    QString body = message;
    if (!body.isEmpty() && !body.endsWith(u'.')) body += u'.';
    // One arg() call fills all four places in a single pass, so a "%1" inside the message stays as
    // it is.
    return QStringLiteral("Exceção %1 no módulo %2 em %3.\n%4")
        .arg(kind, module, addressText(address), body);
}

QString addressText(quintptr address) {
    // 0x1a2b becomes "00001A2B".
    return QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper();
}

QString currentKind() {
    // Null when no exception is being handled.
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return QStringLiteral("unknown");
    int status = 0;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const QString kind = QString::fromUtf8(status == 0 && demangled ? demangled : type->name());
    // The demangler allocates its result with malloc, so it is freed here; after a failure the
    // pointer is null, which free accepts.
    std::free(demangled);
    return kind;
}

CodeOrigin originOf(const void* code) {
    Dl_info info{};
    if (dladdr(code, &info) != 0 && info.dli_fname && *info.dli_fname)
        return {QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName(),
                reinterpret_cast<quintptr>(code) - reinterpret_cast<quintptr>(info.dli_fbase)};
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                : QStringLiteral("PrelarioTorvi");
    return {program, reinterpret_cast<quintptr>(code)};
}

}  // namespace startupfailure
