#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>

#include "report/QRTypes.h"
#include "report/StoredDescription.h"

// What the builders of stored records share: parsers that give a stored text its type, and
// field tables that apply an object's properties to a record. Each builder keeps its own
// tables and limits; the checks for unknown, repeated, malformed and missing fields and their
// messages are the same for every record.
namespace StoredFields {

using Error = std::optional<QString>;  // a message, or nothing when the value was taken

inline Error ok() { return std::nullopt; }

// ---- value parsing ----------------------------------------------------------------------

std::optional<int> toInt(const QString& text);
std::optional<double> toDouble(const QString& text);  // finite values only
std::optional<bool> toBool(const QString& text);      // True or False
std::optional<QString> toText(const QString& text);
// A named colour, or an RGB value from 0 to 0xFFFFFF: scheme colours are stored by name.
std::optional<TColor> toColor(const QString& text);
// ANSI_CHARSET, DEFAULT_CHARSET or a code from 0 to 255.
std::optional<int> toCharset(const QString& text);

// Exactly N numbers separated by spaces.
template <std::size_t N>
std::optional<std::array<double, N>> toDoubles(const QString& text) {
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != static_cast<qsizetype>(N)) return std::nullopt;
    std::array<double, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        const auto v = toDouble(parts[static_cast<qsizetype>(i)]);
        if (!v) return std::nullopt;
        values[i] = *v;
    }
    return values;
}

// An enumeration's value is its position among the names.
template <typename E, std::size_t N>
std::optional<E> toEnum(const QString& text, const std::array<const char*, N>& names) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == QLatin1String(names[i])) return static_cast<E>(i);
    return std::nullopt;
}

// A set: members separated by spaces, one bit per member's position; empty is the empty set.
template <std::size_t N>
std::optional<unsigned> toSet(const QString& text, const std::array<const char*, N>& names) {
    unsigned bits = 0;
    for (const QString& part : text.split(u' ', Qt::SkipEmptyParts)) {
        const auto member = toEnum<unsigned>(part, names);
        if (!member) return std::nullopt;
        bits |= 1u << *member;
    }
    return bits;
}

inline constexpr std::array<const char*, 4> kFontStyles{"fsBold", "fsItalic", "fsUnderline",
                                                        "fsStrikeOut"};

// ---- field tables -----------------------------------------------------------------------

template <typename T>
struct Field {
    bool required = false;
    std::function<Error(const StoredProperty&, T&)> apply;
};

template <typename T>
using FieldTable = std::map<QString, Field<T>>;

// A scalar field: parse gives the text its type, set stores it and may refuse it.
template <typename T, typename Parse, typename Set>
Field<T> field(bool required, Parse parse, Set set) {
    return {required, [parse, set](const StoredProperty& p, T& target) -> Error {
                if (p.isList) return QStringLiteral("a list is not a value here");
                const auto value = parse(p.value);
                if (!value) return QStringLiteral("invalid value '%1'").arg(p.value);
                return set(target, *value);
            }};
}

template <typename T, typename Set>
Field<T> intField(bool required, Set set) {
    return field<T>(required, toInt, set);
}
template <typename T, typename Set>
Field<T> boolField(bool required, Set set) {
    return field<T>(required, toBool, set);
}
template <typename T, typename Set>
Field<T> colorField(bool required, Set set) {
    return field<T>(required, toColor, set);
}
template <typename T, typename Set>
Field<T> textField(bool required, Set set) {
    return field<T>(required, toText, set);
}
// names must outlive the table.
template <typename T, typename E, std::size_t N, typename Set>
Field<T> enumField(bool required, const std::array<const char*, N>& names, Set set) {
    return field<T>(
        required, [&names](const QString& s) { return toEnum<E>(s, names); }, set);
}

// Refuses a width or height beyond a record's limits; the value is stored either way.
using SizeCheck = Error (*)(int);

// Left, Top, Width and Height of a record's Bounds, all required.
template <typename T>
void addBounds(FieldTable<T>& table, SizeCheck checkSize = nullptr) {
    table["Left"] = intField<T>(true, [](T& t, int v) {
        t.Bounds.Left = v;
        return ok();
    });
    table["Top"] = intField<T>(true, [](T& t, int v) {
        t.Bounds.Top = v;
        return ok();
    });
    table["Width"] = intField<T>(true, [checkSize](T& t, int v) {
        t.Bounds.Width = v;
        return checkSize ? checkSize(v) : ok();
    });
    table["Height"] = intField<T>(true, [checkSize](T& t, int v) {
        t.Bounds.Height = v;
        return checkSize ? checkSize(v) : ok();
    });
}

// Applies an object's properties to a record in stored order, then checks required fields.
template <typename T>
std::optional<DescriptionError> applyFields(const StoredObject& object, const FieldTable<T>& table,
                                            T& target) {
    QSet<QString> seen;
    for (const StoredProperty& p : object.properties) {
        const auto it = table.find(p.name);
        if (it == table.end())
            return DescriptionError{object.file, object.name, p.name,
                                    QStringLiteral("line %1: unknown field").arg(p.line)};
        if (seen.contains(p.name))
            return DescriptionError{object.file, object.name, p.name,
                                    QStringLiteral("line %1: field given twice").arg(p.line)};
        seen.insert(p.name);
        if (const Error e = it->second.apply(p, target))
            return DescriptionError{object.file, object.name, p.name,
                                    QStringLiteral("line %1: %2").arg(p.line).arg(*e)};
    }
    for (const auto& [name, f] : table)
        if (f.required && !seen.contains(name))
            return DescriptionError{object.file, object.name, name,
                                    QStringLiteral("missing field")};
    return std::nullopt;
}

}  // namespace StoredFields
