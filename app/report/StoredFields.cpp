/*
 * Gives stored property text its type, with an empty optional for text that does not fit. The
 * field tables in the header call these parsers and turn an empty result into an "invalid value"
 * message, so the parsers need no error text of their own. Colours and charsets are tried by name
 * first, then as a number through toInt with a range check.
 */
#include "report/StoredFields.h"

#include <charconv>
#include <cmath>

namespace StoredFields {

std::optional<int> toInt(const QString& text) {
    bool parsed = false;
    const int value = text.toInt(&parsed);
    return parsed ? std::optional<int>(value) : std::nullopt;
}

namespace {

// Plain decimal notation: -?digits(.digits)?([eE][+-]?digits)?, all of it, in at most 64
// characters. QString::toDouble takes every such text and rounds it as from_chars does.
bool isPlainDecimal(const char16_t* s, qsizetype n) {
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < n && s[i] >= u'0' && s[i] <= u'9') ++i;
        // An empty run of digits fails, so "5.", ".5" and "1e" are not plain and take the general
        // path.
        return i > start;
    };
    if (n == 0 || n > 64) return false;
    if (s[i] == u'-') ++i;
    if (!digits()) return false;
    if (i < n && s[i] == u'.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-')) ++i;
        if (!digits()) return false;
    }
    return i == n;
}

}  // namespace

std::optional<double> toDouble(const QString& text) {
    // The stored numbers are plain decimals, read here without QString::toDouble's locale
    // machinery (some thirty times faster); anything else, or a value out of range, takes
    // the general path.
    const auto* s = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    if (isPlainDecimal(s, n)) {
        char bytes[64];
        // Narrowing loses nothing, since the text has just been found to hold ASCII characters
        // only.
        for (qsizetype i = 0; i < n; ++i) bytes[i] = static_cast<char>(s[i]);
        double value = 0;
        const auto [end, ec] = std::from_chars(bytes, bytes + n, value);
        // "1e999" has the plain shape but is out of range here, so it falls through and is refused
        // by the test below.
        if (ec == std::errc() && end == bytes + n && std::isfinite(value)) return value;
    }
    bool parsed = false;
    const double value = text.toDouble(&parsed);
    if (!parsed || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<bool> toBool(const QString& text) {
    if (text == u"True") return true;
    if (text == u"False") return false;
    return std::nullopt;
}

std::optional<QString> toText(const QString& text) { return text; }

std::optional<TColor> toColor(const QString& text) {
    static const std::map<QString, TColor> kNamed{{"clBlack", clBlack},
                                                  {"clWhite", clWhite},
                                                  {"clWindowText", clWindowText},
                                                  {"clBtnFace", clBtnFace}};
    if (auto it = kNamed.find(text); it != kNamed.end()) return it->second;
    // Numbers are read in base 10: "255" is taken, "0xFF" is refused.
    const auto rgb = toInt(text);
    if (rgb && *rgb >= 0 && *rgb <= 0xFFFFFF) return rgb;
    return std::nullopt;
}

std::optional<int> toCharset(const QString& text) {
    if (text == u"ANSI_CHARSET") return ANSI_CHARSET;
    if (text == u"DEFAULT_CHARSET") return DEFAULT_CHARSET;
    const auto code = toInt(text);
    if (code && *code >= 0 && *code <= 255) return code;
    return std::nullopt;
}

}  // namespace StoredFields
