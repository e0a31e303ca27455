/*
 * Loads libcups at run time and resolves its calls into a table of function pointers. The load
 * runs once, inside a function-local static, and its outcome, good or bad, is kept for the rest of
 * the process. Both get() and loadError() read that one result, so either may be called first, and
 * a failed load is not tried again.
 */
#include "preview/CupsLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <iterator>

namespace {

struct Loaded {
    CupsLibrary library;
    bool ok = false;
    QString error;
};

// F is deduced from the field, whose type comes from the library's header, so the cast gives the
// raw address its declared signature.
template <typename F>
bool bind(void* handle, const char* name, F& target, QString& error) {
    target = reinterpret_cast<F>(dlsym(handle, name));
    // The first missing symbol sets the text; later ones find it filled and leave it.
    if (!target && error.isEmpty())
        error = QStringLiteral("The printing library libcups.so.2 lacks %1")
                    .arg(QString::fromLatin1(name));
    return target != nullptr;
}

Loaded load() {
    Loaded result;
    // Never unloaded: libcups keeps per-thread state and exit handlers of its own.
    void* handle = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() clears its message when read and may return null, so it is called once and its
        // result tested.
        const char* why = dlerror();
        result.error = QStringLiteral("The printing library libcups.so.2 cannot be loaded: %1")
                           .arg(QString::fromLocal8Bit(why ? why : "no reason given"));
        return result;
    }
    CupsLibrary& l = result.library;
    QString& e = result.error;
    // Every symbol is bound, so that the error names each one that is missing.
    const bool bound[] = {bind(handle, "cupsServer", l.cupsServer, e),
                          bind(handle, "cupsEncryption", l.cupsEncryption, e),
                          bind(handle, "ippPort", l.ippPort, e),
                          bind(handle, "httpConnect2", l.httpConnect2, e),
                          bind(handle, "httpClose", l.httpClose, e),
                          bind(handle, "cupsPrintFile2", l.cupsPrintFile2, e),
                          bind(handle, "cupsLastErrorString", l.cupsLastErrorString, e),
                          bind(handle, "cupsGetDests2", l.cupsGetDests2, e),
                          bind(handle, "cupsFreeDests", l.cupsFreeDests, e)};
    result.ok = std::all_of(std::begin(bound), std::end(bound), [](bool b) { return b; });
    return result;
}

const Loaded& loaded() {
    static const Loaded state = load();  // thread-safe once
    return state;
}

}  // namespace

const CupsLibrary* CupsLibrary::get() {
    const Loaded& state = loaded();
    return state.ok ? &state.library : nullptr;
}

QString CupsLibrary::loadError() { return loaded().error; }
