#include "report/StoredFields.h"

#include <cmath>

namespace StoredFields {

std::optional<int> toInt(const QString& text) {
    bool parsed = false;
    const int value = text.toInt(&parsed);
    return parsed ? std::optional<int>(value) : std::nullopt;
}

std::optional<double> toDouble(const QString& text) {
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
