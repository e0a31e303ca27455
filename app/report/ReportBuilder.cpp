/*
 * Turns a tree of stored objects into a report with checked fields. For each record type a table
 * maps field names to a conversion and a setter, and applyFields runs a stored object against it.
 * buildReport fills the report's own record first, because labels start from its font, then walks
 * the children: bands with their items, and items lying directly on the report. The first error
 * ends the build, and the half-built report is dropped with it. The tables are shared by all
 * builds and hold nothing of a report, since setters receive the record as an argument.
 */
#include "report/ReportBuilder.h"

#include <QSet>
#include <array>
#include <functional>

#include "report/StoredFields.h"

namespace {

using namespace StoredFields;

// These lists carry no numbers, so a name's position has to equal its enumerator's value in
// QRTypes.h: rbDetail is third here and has the value 2. Change both places together.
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
constexpr std::array<const char*, 2> kOrientations{"poPortrait", "poLandscape"};
constexpr std::array<const char*, 28> kPaperSizes{
    "Default", "Letter", "LetterSmall", "Tabloid", "Ledger", "Legal", "Statement", "Executive",
    "A3", "A4", "A4Small", "A5", "B4", "B5", "Folio", "Quarto", "qr10X14", "qr11X17", "Note",
    "Env9", "Env10", "Env11", "Env12", "Env14", "CSheet", "DSheet", "ESheet", "Custom"};
constexpr std::array<const char*, 5> kUnits{"MM", "Inches", "Pixels", "Characters", "Native"};
// Here a position is a bit number, not a value: Compression at index 2 stands for 1u << 2, so
// together with FirstPageHeader it gives 4 + 1 = 5.
constexpr std::array<const char*, 3> kReportOptions{"FirstPageHeader", "LastPageFooter",
                                                    "Compression"};
constexpr std::array<const char*, 14> kBins{
    "First", "Upper", "Lower", "Middle", "Manual", "Envelope", "EnvManual", "Auto", "Tractor",
    "SmallFormat", "LargeFormat", "LargeCapacity", "Cassette", "Last"};

// Serves any record with a Frame member, so labels, shapes, bands and the report accept the same
// names. None is required: a field that is not stored leaves the record's default.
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
    // The return type is spelled out because the two returns differ, a QString and an Error, and a
    // lambda cannot deduce one type from them.
    table["Frame.Width"] = intField<T>(false, [](T& t, int v) -> Error {
        if (v < 0) return QStringLiteral("a frame width cannot be negative");
        t.Frame.Width = v;
        return ok();
    });
}

// The report passes true for required, as its font has nothing to fall back on. Labels pass false:
// they start from a copy of the container's font and overwrite just the fields they store.
template <typename T>
void addFont(FieldTable<T>& table, bool required) {
    table["Font.Charset"] = field<T>(required, toCharset, [](T& t, int v) { t.Font.Charset = v; return ok(); });
    table["Font.Color"] = colorField<T>(required, [](T& t, TColor v) { t.Font.Color = v; return ok(); });
    // Both signs are accepted and the limits are included: -1000 and 1000 pass, 1001 fails.
    table["Font.Height"] = intField<T>(required, [](T& t, int v) -> Error {
        if (v < -1000 || v > 1000) return QStringLiteral("font height out of range");
        t.Font.setHeight(v);
        return ok();
    });
    // An empty name is refused for a label too; leaving the field out is the way to keep the
    // container's.
    table["Font.Name"] = textField<T>(required, [](T& t, const QString& v) -> Error {
        if (v.isEmpty()) return QStringLiteral("a font needs a name");
        t.Font.Name = v;
        return ok();
    });
    // The set arrives as one mask, bold with italic being 1 + 2 = 3, and replaces the inherited
    // mask whole: a label in a bold container that stores only italic is no longer bold.
    table["Font.Style"] = field<T>(required, [](const QString& s) { return toSet(s, kFontStyles); },
                                   [](T& t, unsigned v) { t.Font.Style = v; return ok(); });
}

using measures::kMaxTenths;

// The limits themselves are allowed. Negative sizes pass down to -kMaxTenths, unlike the page
// values in reportFields(), which may not fall below zero. A result that tests true is a refusal.
template <std::size_t N>
Error sizeInRange(const std::array<double, N>& values) {
    for (double v : values)
        if (v < -kMaxTenths || v > kMaxTenths) return QStringLiteral("size value out of range");
    return ok();
}

// Items store four size values and bands two, which is why bandFields() has a Size.Values entry of
// its own instead of calling this.
template <typename T>
void addItemSize(FieldTable<T>& table) {
    table["Size.Values"] = field<T>(true, toDoubles<4>, [](T& t, const std::array<double, 4>& v) {
        if (auto e = sizeInRange(v)) return e;
        t.Size = {v[0], v[1], v[2], v[3]};
        return ok();
    });
}

// The table is built on the first call by a lambda run on the spot and is constant afterwards. C++
// initialises a local static once even when threads race for it, so concurrent builds can share
// the table.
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
        // The limit counts UTF-16 units, as QString::size() does: 1024 pass, 1025 fail, and a
        // character outside the basic plane uses up two.
        t["Caption"] = textField<TQRLabel>(false, [](TQRLabel& l, const QString& v) -> Error {
            if (v.size() > 1024) return QStringLiteral("caption too long");
            l.Caption = v;
            return ok();
        });
        // Sets the label's own FontSize and leaves Font alone. Zero is in range, but unlike
        // Font.Height a negative number is not.
        t["FontSize"] = intField<TQRLabel>(false, [](TQRLabel& l, int v) -> Error {
            if (v < 0 || v > 1000) return QStringLiteral("font size out of range");
            l.FontSize = v;
            return ok();
        });
        return t;
    }();
    return table;
}

// Shapes take no font fields, so a stored Font entry is an unknown name to this table. Pen and
// frame share the list of styles but keep them in separate members.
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
        // Both ends are included: 0 and 100 pass. Frame.Width, by contrast, has only a lower
        // limit.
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

// A band has no font fields; labels lying in it start from the report's font, which buildReport()
// hands on.
const FieldTable<TQRBand>& bandFields() {
    static const FieldTable<TQRBand> table = [] {
        FieldTable<TQRBand> t;
        addBounds(t);
        addFrame(t);
        t["Size.Values"] = field<TQRBand>(true, toDoubles<2>, [](TQRBand& b, const std::array<double, 2>& v) {
            if (auto e = sizeInRange(v)) return e;
            b.Size = {v[0], v[1]};
            return ok();
        });
        // Required, because the kind decides whether and in which order the composer prints the
        // band.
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

// Wraps a setter into an optional list field. The setter is captured by value, since the entry
// lives on in a static table after this call has returned.
Field<TQuickRep> listField(std::function<void(TQuickRep&, const QStringList&)> set) {
    return {false, [set](const StoredProperty& p, TQuickRep& r) -> Error {
                if (!p.isList) return QStringLiteral("a list of <item> values is expected");
                // Exactly 1000 items still pass, and so does an empty list, which is handed to the
                // setter like any other.
                if (p.items.size() > 1000) return QStringLiteral("list too long");
                set(r, p.items);
                return ok();
            }};
}

// Fields are applied in the order they are stored, so an entry here cannot count on another one
// having run before it.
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
        // All seven values are checked before setValues sees any, so one bad number leaves the
        // page as it was. Zero passes.
        t["Page.Values"] = field<TQuickRep>(true, toDoubles<7>, [](TQuickRep& r, const std::array<double, 7>& v) -> Error {
            for (double x : v)
                if (x < 0 || x > kMaxTenths) return QStringLiteral("page value out of range");
            r.Page.setValues(v);
            return ok();
        });
        t["PrinterSettings.Copies"] = intField<TQuickRep>(false, [](TQuickRep& r, int v) -> Error {
            if (v < 1 || v > 9999) return QStringLiteral("copies out of range");
            r.PrinterSettings.Copies = v;
            return ok();
        });
        t["PrinterSettings.Duplex"] = boolField<TQuickRep>(false, [](TQuickRep& r, bool v) { r.PrinterSettings.Duplex = v; return ok(); });
        // Zero is accepted for both page numbers. Each is checked without regard to the other, as
        // the two fields may come in either order.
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
        // setZoom decides what is in range; the message repeats its limits and has to change with
        // them.
        t["Zoom"] = intField<TQuickRep>(false, [](TQuickRep& r, int v) -> Error {
            if (!r.setZoom(v)) return QStringLiteral("zoom must lie between 1 and 300");
            return ok();
        });
        return t;
    }();
    return table;
}

// containerFont: the font of the band or report the item lies in.
std::optional<DescriptionError> buildItem(const StoredObject& object, const TQRFont& containerFont,
                                          std::vector<TQRItem>& items) {
    if (object.className == u"TQRLabel") {
        TQRLabel label;
        label.Name = object.name;
        // A font of its own takes every field it does not store from its container's.
        label.Font = containerFont;
        // Has to follow the copy of the container's font: the other way round, the copy would wipe
        // out the font fields the label stores.
        if (auto e = applyFields(object, labelFields(), label)) return e;
        items.emplace_back(std::move(label));
    } else if (object.className == u"TQRShape") {
        TQRShape shape;
        shape.Name = object.name;
        if (auto e = applyFields(object, shapeFields(), shape)) return e;
        items.emplace_back(std::move(shape));
    } else {
        // A band stored inside a band ends here too, since the items of a band can only be labels
        // and shapes.
        return DescriptionError{object.file, object.name, {},
                                QStringLiteral("line %1: class %2 cannot stand here")
                                    .arg(object.line)
                                    .arg(object.className)};
    }
    // By now the item is already in the list. That leaves nothing behind, because buildReport()
    // gives up the whole report on any error from here.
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
    // The report's fields go in before any child is built, since buildItem() copies report->Font
    // into each label.
    if (auto e = applyFields(object, reportFields(), *report)) return Result{std::nullopt, *e};

    // Starts with the report's own name, so no child can repeat it. Bands, their items and
    // report-level items share this one set: a label in a band clashes with a shape of the same
    // name on the report. Case counts, so Label1 and label1 are two names.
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
                // No band holds a font: a band's font is its report's.
                if (auto e = buildItem(item, report->Font, band.Items))
                    return Result{std::nullopt, *e};
            }
            report->Bands.push_back(std::move(band));
        } else if (auto e = buildItem(child, report->Font, report->Items)) {
            return Result{std::nullopt, *e};
        }
    }
    // Comes last, when bands and items are in place, and is reached only by a build without
    // errors.
    report->deriveDesignValues();
    return Result{std::move(report), {}};
}
