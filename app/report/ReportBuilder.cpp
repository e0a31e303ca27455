#include "report/ReportBuilder.h"

#include <QSet>
#include <array>
#include <functional>
#include <map>

namespace {

using Error = std::optional<QString>;  // a message, or nothing when the value was taken

// ---- value parsing ----------------------------------------------------------------------

std::optional<int> toInt(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<double> toDouble(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<bool> toBool(const QString& text) {
    if (text == u"True") return true;
    if (text == u"False") return false;
    return std::nullopt;
}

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

template <typename E, std::size_t N>
std::optional<E> toEnum(const QString& text, const std::array<const char*, N>& names) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == QLatin1String(names[i])) return static_cast<E>(i);
    return std::nullopt;
}

template <std::size_t N>
std::optional<unsigned> toSet(const QString& text, const std::array<const char*, N>& names) {
    unsigned bits = 0;
    for (const QString& part : text.split(u' ', Qt::SkipEmptyParts)) {
        bool found = false;
        for (std::size_t i = 0; i < N; ++i)
            if (part == QLatin1String(names[i])) {
                bits |= 1u << i;
                found = true;
            }
        if (!found) return std::nullopt;
    }
    return bits;
}

constexpr std::array<const char*, 11> kBandTypes{
    "rbTitle", "rbPageHeader", "rbDetail", "rbPageFooter", "rbSummary", "rbGroupHeader",
    "rbGroupFooter", "rbSubDetail", "rbColumnHeader", "rbOverlay", "rbChild"};
constexpr std::array<const char*, 6> kShapeTypes{"qrsRectangle", "qrsCircle", "qrsVertLine",
                                                 "qrsHorLine", "qrsTopAndBottom",
                                                 "qrsRightAndLeft"};
constexpr std::array<const char*, 3> kAlignments{"taLeftJustify", "taRightJustify", "taCenter"};
constexpr std::array<const char*, 7> kPenStyles{"psSolid", "psDash", "psDot", "psDashDot",
                                                "psDashDotDot", "psClear", "psInsideFrame"};
constexpr std::array<const char*, 1> kPenModes{"pmCopy"};
constexpr std::array<const char*, 8> kBrushStyles{"bsSolid", "bsClear", "bsHorizontal",
                                                  "bsVertical", "bsFDiagonal", "bsBDiagonal",
                                                  "bsCross", "bsDiagCross"};
constexpr std::array<const char*, 4> kFontStyles{"fsBold", "fsItalic", "fsUnderline",
                                                 "fsStrikeOut"};
constexpr std::array<const char*, 2> kOrientations{"poPortrait", "poLandscape"};
constexpr std::array<const char*, 28> kPaperSizes{
    "Default", "Letter", "LetterSmall", "Tabloid", "Ledger", "Legal", "Statement", "Executive",
    "A3", "A4", "A4Small", "A5", "B4", "B5", "Folio", "Quarto", "qr10X14", "qr11X17", "Note",
    "Env9", "Env10", "Env11", "Env12", "Env14", "CSheet", "DSheet", "ESheet", "Custom"};
constexpr std::array<const char*, 5> kUnits{"MM", "Inches", "Pixels", "Characters", "Native"};
constexpr std::array<const char*, 3> kReportOptions{"FirstPageHeader", "LastPageFooter",
                                                    "Compression"};
constexpr std::array<const char*, 14> kBins{
    "First", "Upper", "Lower", "Middle", "Manual", "Envelope", "EnvManual", "Auto", "Tractor",
    "SmallFormat", "LargeFormat", "LargeCapacity", "Cassette", "Last"};

std::optional<TColor> toColor(const QString& text) {
    static const std::map<QString, TColor> kNamed{{"clBlack", clBlack},
                                                  {"clWhite", clWhite},
                                                  {"clWindowText", clWindowText},
                                                  {"clBtnFace", clBtnFace}};
    if (auto it = kNamed.find(text); it != kNamed.end()) return it->second;
    return toInt(text);
}

std::optional<int> toCharset(const QString& text) {
    if (text == u"ANSI_CHARSET") return ANSI_CHARSET;
    if (text == u"DEFAULT_CHARSET") return DEFAULT_CHARSET;
    const auto code = toInt(text);
    if (code && *code >= 0 && *code <= 255) return code;
    return std::nullopt;
}

// ---- field tables -----------------------------------------------------------------------

template <typename T>
struct Field {
    bool required = false;
    std::function<Error(const StoredProperty&, T&)> apply;
};

template <typename T>
using FieldTable = std::map<QString, Field<T>>;

Error invalid(const StoredProperty& p) {
    return p.isList ? QStringLiteral("a list is not a value here")
                    : QStringLiteral("invalid value '%1'").arg(p.value);
}

template <typename T, typename Parse, typename Set>
Field<T> field(bool required, Parse parse, Set set) {
    return {required, [parse, set](const StoredProperty& p, T& target) -> Error {
                if (p.isList) return invalid(p);
                const auto value = parse(p.value);
                if (!value) return invalid(p);
                return set(target, *value);
            }};
}

template <typename T, typename Set>
Field<T> intField(bool required, Set set) { return field<T>(required, toInt, set); }
template <typename T, typename Set>
Field<T> boolField(bool required, Set set) { return field<T>(required, toBool, set); }
template <typename T, typename Set>
Field<T> colorField(bool required, Set set) { return field<T>(required, toColor, set); }
template <typename T, typename Set>
Field<T> textField(bool required, Set set) {
    return field<T>(required, [](const QString& s) { return std::optional<QString>(s); }, set);
}
template <typename T, typename E, std::size_t N, typename Set>
Field<T> enumField(bool required, const std::array<const char*, N>& names, Set set) {
    return field<T>(required, [&names](const QString& s) { return toEnum<E>(s, names); }, set);
}

Error ok() { return std::nullopt; }

template <typename T>
void addBounds(FieldTable<T>& table) {
    table["Left"] = intField<T>(true, [](T& t, int v) { t.Bounds.Left = v; return ok(); });
    table["Top"] = intField<T>(true, [](T& t, int v) { t.Bounds.Top = v; return ok(); });
    table["Width"] = intField<T>(true, [](T& t, int v) { t.Bounds.Width = v; return ok(); });
    table["Height"] = intField<T>(true, [](T& t, int v) { t.Bounds.Height = v; return ok(); });
}

template <typename T>
void addFrame(FieldTable<T>& table) {
    table["Frame.Color"] = colorField<T>(false, [](T& t, TColor v) { t.Frame.Color = v; return ok(); });
    table["Frame.DrawTop"] = boolField<T>(false, [](T& t, bool v) { t.Frame.DrawTop = v; return ok(); });
    table["Frame.DrawBottom"] = boolField<T>(false, [](T& t, bool v) { t.Frame.DrawBottom = v; return ok(); });
    table["Frame.DrawLeft"] = boolField<T>(false, [](T& t, bool v) { t.Frame.DrawLeft = v; return ok(); });
    table["Frame.DrawRight"] = boolField<T>(false, [](T& t, bool v) { t.Frame.DrawRight = v; return ok(); });
    table["Frame.Style"] = enumField<T, TPenStyle>(false, kPenStyles, [](T& t, TPenStyle v) {
        t.Frame.Style = v;
        return ok();
    });
    table["Frame.Width"] = intField<T>(false, [](T& t, int v) -> Error {
        if (v < 0) return QStringLiteral("a frame width cannot be negative");
        t.Frame.Width = v;
        return ok();
    });
}

template <typename T>
void addFont(FieldTable<T>& table, bool required) {
    table["Font.Charset"] = field<T>(required, toCharset, [](T& t, int v) { t.Font.Charset = v; return ok(); });
    table["Font.Color"] = colorField<T>(required, [](T& t, TColor v) { t.Font.Color = v; return ok(); });
    table["Font.Height"] = intField<T>(required, [](T& t, int v) -> Error {
        if (v < -1000 || v > 1000) return QStringLiteral("font height out of range");
        t.Font.setHeight(v);
        return ok();
    });
    table["Font.Name"] = textField<T>(required, [](T& t, const QString& v) -> Error {
        if (v.isEmpty()) return QStringLiteral("a font needs a name");
        t.Font.Name = v;
        return ok();
    });
    table["Font.Style"] = field<T>(required, [](const QString& s) { return toSet(s, kFontStyles); },
                                   [](T& t, unsigned v) { t.Font.Style = v; return ok(); });
}

template <typename T>
void addItemSize(FieldTable<T>& table) {
    table["Size.Values"] = field<T>(true, toDoubles<4>, [](T& t, const std::array<double, 4>& v) {
        t.Size = {v[0], v[1], v[2], v[3]};
        return ok();
    });
}

const FieldTable<TQRLabel>& labelFields() {
    static const FieldTable<TQRLabel> table = [] {
        FieldTable<TQRLabel> t;
        addBounds(t);
        addFrame(t);
        addItemSize(t);
        addFont(t, false);
        t["Alignment"] = enumField<TQRLabel, TAlignment>(false, kAlignments, [](TQRLabel& l, TAlignment v) { l.Alignment = v; return ok(); });
        t["AlignToBand"] = boolField<TQRLabel>(false, [](TQRLabel& l, bool v) { l.AlignToBand = v; return ok(); });
        t["AutoSize"] = boolField<TQRLabel>(false, [](TQRLabel& l, bool v) { l.AutoSize = v; return ok(); });
        t["AutoStretch"] = boolField<TQRLabel>(false, [](TQRLabel& l, bool v) { l.AutoStretch = v; return ok(); });
        t["WordWrap"] = boolField<TQRLabel>(false, [](TQRLabel& l, bool v) { l.WordWrap = v; return ok(); });
        t["Transparent"] = boolField<TQRLabel>(false, [](TQRLabel& l, bool v) { l.Transparent = v; return ok(); });
        t["Enabled"] = boolField<TQRLabel>(false, [](TQRLabel& l, bool v) { l.Enabled = v; return ok(); });
        t["ParentFont"] = boolField<TQRLabel>(false, [](TQRLabel& l, bool v) { l.ParentFont = v; return ok(); });
        t["Color"] = colorField<TQRLabel>(false, [](TQRLabel& l, TColor v) { l.Color = v; return ok(); });
        t["Caption"] = textField<TQRLabel>(false, [](TQRLabel& l, const QString& v) -> Error {
            if (v.size() > 1024) return QStringLiteral("caption too long");
            l.Caption = v;
            return ok();
        });
        t["FontSize"] = intField<TQRLabel>(false, [](TQRLabel& l, int v) -> Error {
            if (v < 0 || v > 1000) return QStringLiteral("font size out of range");
            l.FontSize = v;
            return ok();
        });
        return t;
    }();
    return table;
}

const FieldTable<TQRShape>& shapeFields() {
    static const FieldTable<TQRShape> table = [] {
        FieldTable<TQRShape> t;
        addBounds(t);
        addFrame(t);
        addItemSize(t);
        t["Shape"] = enumField<TQRShape, TQRShapeType>(false, kShapeTypes, [](TQRShape& s, TQRShapeType v) { s.Shape = v; return ok(); });
        t["Pen.Style"] = enumField<TQRShape, TPenStyle>(false, kPenStyles, [](TQRShape& s, TPenStyle v) { s.Pen.Style = v; return ok(); });
        t["Pen.Color"] = colorField<TQRShape>(false, [](TQRShape& s, TColor v) { s.Pen.Color = v; return ok(); });
        t["Pen.Mode"] = enumField<TQRShape, TPenMode>(false, kPenModes, [](TQRShape& s, TPenMode v) { s.Pen.Mode = v; return ok(); });
        t["Pen.Width"] = intField<TQRShape>(false, [](TQRShape& s, int v) -> Error {
            if (v < 0 || v > 100) return QStringLiteral("pen width out of range");
            s.Pen.Width = v;
            return ok();
        });
        t["Brush.Color"] = colorField<TQRShape>(false, [](TQRShape& s, TColor v) { s.Brush.Color = v; return ok(); });
        t["Brush.Style"] = enumField<TQRShape, TBrushStyle>(false, kBrushStyles, [](TQRShape& s, TBrushStyle v) { s.Brush.Style = v; return ok(); });
        t["Enabled"] = boolField<TQRShape>(false, [](TQRShape& s, bool v) { s.Enabled = v; return ok(); });
        return t;
    }();
    return table;
}

const FieldTable<TQRBand>& bandFields() {
    static const FieldTable<TQRBand> table = [] {
        FieldTable<TQRBand> t;
        addBounds(t);
        addFrame(t);
        t["Size.Values"] = field<TQRBand>(true, toDoubles<2>, [](TQRBand& b, const std::array<double, 2>& v) {
            b.Size = {v[0], v[1]};
            return ok();
        });
        t["BandType"] = enumField<TQRBand, TQRBandType>(true, kBandTypes, [](TQRBand& b, TQRBandType v) { b.BandType = v; return ok(); });
        t["Color"] = colorField<TQRBand>(false, [](TQRBand& b, TColor v) { b.Color = v; return ok(); });
        t["AlignToBottom"] = boolField<TQRBand>(false, [](TQRBand& b, bool v) { b.AlignToBottom = v; return ok(); });
        t["ForceNewColumn"] = boolField<TQRBand>(false, [](TQRBand& b, bool v) { b.ForceNewColumn = v; return ok(); });
        t["ForceNewPage"] = boolField<TQRBand>(false, [](TQRBand& b, bool v) { b.ForceNewPage = v; return ok(); });
        t["Enabled"] = boolField<TQRBand>(false, [](TQRBand& b, bool v) { b.Enabled = v; return ok(); });
        return t;
    }();
    return table;
}

Field<TQuickRep> listField(std::function<void(TQuickRep&, const QStringList&)> set) {
    return {false, [set](const StoredProperty& p, TQuickRep& r) -> Error {
                if (!p.isList) return QStringLiteral("a list of <item> values is expected");
                if (p.items.size() > 1000) return QStringLiteral("list too long");
                set(r, p.items);
                return ok();
            }};
}

const FieldTable<TQuickRep>& reportFields() {
    static const FieldTable<TQuickRep> table = [] {
        FieldTable<TQuickRep> t;
        addBounds(t);
        addFrame(t);
        addFont(t, true);
        t["Tag"] = intField<TQuickRep>(false, [](TQuickRep& r, int v) { r.Tag = v; return ok(); });
        t["Functions.Strings"] = listField([](TQuickRep& r, const QStringList& v) { r.Functions.Strings = v; });
        t["Functions.DATA"] = listField([](TQuickRep& r, const QStringList& v) { r.Functions.DATA = v; });
        t["Description"] = listField([](TQuickRep& r, const QStringList& v) { r.Description = v; });
        t["Options"] = field<TQuickRep>(false, [](const QString& s) { return toSet(s, kReportOptions); },
                                        [](TQuickRep& r, unsigned v) { r.Options = v; return ok(); });
        t["Page.Columns"] = intField<TQuickRep>(true, [](TQuickRep& r, int v) -> Error {
            if (!r.Page.setColumns(v)) return QStringLiteral("a page has at least one column");
            return ok();
        });
        t["Page.Orientation"] = enumField<TQuickRep, TPrinterOrientation>(true, kOrientations, [](TQuickRep& r, TPrinterOrientation v) { r.Page.setOrientation(v); return ok(); });
        t["Page.PaperSize"] = enumField<TQuickRep, TQRPaperSize>(true, kPaperSizes, [](TQuickRep& r, TQRPaperSize v) { r.Page.setPaperSize(v); return ok(); });
        t["Page.Values"] = field<TQuickRep>(true, toDoubles<7>, [](TQuickRep& r, const std::array<double, 7>& v) -> Error {
            for (double x : v)
                if (x < 0 || x > 100000) return QStringLiteral("page value out of range");
            r.Page.setValues(v);
            return ok();
        });
        t["PrinterSettings.Copies"] = intField<TQuickRep>(false, [](TQuickRep& r, int v) -> Error {
            if (v < 1 || v > 9999) return QStringLiteral("copies out of range");
            r.PrinterSettings.Copies = v;
            return ok();
        });
        t["PrinterSettings.Duplex"] = boolField<TQuickRep>(false, [](TQuickRep& r, bool v) { r.PrinterSettings.Duplex = v; return ok(); });
        t["PrinterSettings.FirstPage"] = intField<TQuickRep>(false, [](TQuickRep& r, int v) -> Error {
            if (v < 0) return QStringLiteral("a page number cannot be negative");
            r.PrinterSettings.FirstPage = v;
            return ok();
        });
        t["PrinterSettings.LastPage"] = intField<TQuickRep>(false, [](TQuickRep& r, int v) -> Error {
            if (v < 0) return QStringLiteral("a page number cannot be negative");
            r.PrinterSettings.LastPage = v;
            return ok();
        });
        t["PrinterSettings.OutputBin"] = enumField<TQuickRep, TQRBin>(false, kBins, [](TQuickRep& r, TQRBin v) { r.PrinterSettings.OutputBin = v; return ok(); });
        t["PrintIfEmpty"] = boolField<TQuickRep>(true, [](TQuickRep& r, bool v) { r.PrintIfEmpty = v; return ok(); });
        t["SnapToGrid"] = boolField<TQuickRep>(false, [](TQuickRep& r, bool v) { r.SnapToGrid = v; return ok(); });
        t["ShowProgress"] = boolField<TQuickRep>(false, [](TQuickRep& r, bool v) { r.ShowProgress = v; return ok(); });
        t["ReportTitle"] = textField<TQuickRep>(false, [](TQuickRep& r, const QString& v) { r.ReportTitle = v; return ok(); });
        t["Units"] = enumField<TQuickRep, TQRUnit>(true, kUnits, [](TQuickRep& r, TQRUnit v) { r.Units = v; return ok(); });
        t["Zoom"] = intField<TQuickRep>(false, [](TQuickRep& r, int v) -> Error {
            if (!r.setZoom(v)) return QStringLiteral("zoom must lie between 1 and 300");
            return ok();
        });
        return t;
    }();
    return table;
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

std::optional<DescriptionError> buildItem(const StoredObject& object, std::vector<TQRItem>& items) {
    if (object.className == u"TQRLabel") {
        TQRLabel label;
        label.Name = object.name;
        if (auto e = applyFields(object, labelFields(), label)) return e;
        if (!label.ParentFont && label.Font.Name.isEmpty())
            return DescriptionError{object.file, object.name, "Font.Name",
                                    QStringLiteral("a label with a font of its own needs its name")};
        items.emplace_back(std::move(label));
    } else if (object.className == u"TQRShape") {
        TQRShape shape;
        shape.Name = object.name;
        if (auto e = applyFields(object, shapeFields(), shape)) return e;
        items.emplace_back(std::move(shape));
    } else {
        return DescriptionError{object.file, object.name, {},
                                QStringLiteral("line %1: class %2 cannot stand here")
                                    .arg(object.line)
                                    .arg(object.className)};
    }
    if (!object.children.empty())
        return DescriptionError{object.file, object.name, {}, QStringLiteral("an item holds nothing")};
    return std::nullopt;
}

}  // namespace

DescriptionResult<std::unique_ptr<TQuickRep>> buildReport(const StoredObject& object) {
    using Result = DescriptionResult<std::unique_ptr<TQuickRep>>;
    if (object.className != u"TQuickRep")
        return Result{std::nullopt, {object.file, object.name, {},
                                     QStringLiteral("a report must be of class TQuickRep")}};
    auto report = std::make_unique<TQuickRep>();
    report->Name = object.name;
    if (auto e = applyFields(object, reportFields(), *report)) return Result{std::nullopt, *e};

    QSet<QString> names{object.name};
    auto unique = [&names](const StoredObject& o) -> std::optional<DescriptionError> {
        if (names.contains(o.name))
            return DescriptionError{o.file, o.name, {}, QStringLiteral("name used twice")};
        names.insert(o.name);
        return std::nullopt;
    };
    for (const StoredObject& child : object.children) {
        if (auto e = unique(child)) return Result{std::nullopt, *e};
        if (child.className == u"TQRBand") {
            TQRBand band;
            band.Name = child.name;
            if (auto e = applyFields(child, bandFields(), band)) return Result{std::nullopt, *e};
            for (const StoredObject& item : child.children) {
                if (auto e = unique(item)) return Result{std::nullopt, *e};
                if (auto e = buildItem(item, band.Items)) return Result{std::nullopt, *e};
            }
            report->Bands.push_back(std::move(band));
        } else if (auto e = buildItem(child, report->Items)) {
            return Result{std::nullopt, *e};
        }
    }
    report->deriveDesignValues();
    return Result{std::move(report), {}};
}
