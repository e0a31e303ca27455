/*
 * Turns the tree of one stored window into a MainWindowDescription, stopping at the first step
 * that fails. Static field tables tell applyFields how to fill a record from an object's
 * properties, while one Binder follows which member names and tab orders are taken across the
 * window's children. buildMainWindow checks the window itself first, then the names in the whole
 * tree, then sends each child to buildButton or buildGroupBox, which has buildReport make the
 * report inside. The search for members left without a component comes last, because it needs
 * every child to have been bound.
 */
#include "MainWindowBuilder.h"

#include <QMap>
#include <QSet>
#include <array>

#include "report/ReportBuilder.h"
#include "report/StoredFields.h"

namespace {

using namespace StoredFields;

// Listed in the order of the TBorderIcon bits: biSystemMenu is bit 0, biMinimize bit 1, biMaximize
// bit 2. Keep the two in step.
constexpr std::array<const char*, 3> kBorderIcons{"biSystemMenu", "biMinimize", "biMaximize"};
// Same order as the enumerators of TFormBorderStyle, and likewise kPositions below for TPosition;
// a new style or position needs its name at the matching place.
constexpr std::array<const char*, 2> kBorderStyles{"bsSizeable", "bsSingle"};
constexpr std::array<const char*, 2> kPositions{"poDesigned", "poDesktopCenter"};

// Both ends are accepted, so a button or group box may have size 0, while the window's client area
// below starts at 1.
Error sizeInRange(int v) {
    if (v < 0 || v > 32767) return QStringLiteral("a size must lie between 0 and 32767");
    return ok();
}

Error tabOrderInRange(int v) {
    if (v < 0 || v > 32767) return QStringLiteral("a tab order must lie between 0 and 32767");
    return ok();
}

// The table is filled by the lambda on the first call and shared by every later one. Each entry
// joins a stored property name to a converter and a setter; the setter receives the converted
// value and answers ok() or the text of an error. A property added to TFormRecord needs its own
// entry here to be read from the description.
const FieldTable<TFormRecord>& formFields() {
    static const FieldTable<TFormRecord> table = [] {
        using F = TFormRecord;
        FieldTable<F> t;
        t["Left"] = field<F>(false, toInt, [](F& f, int v) {
            f.Left = v;
            return ok();
        });
        t["Top"] = field<F>(false, toInt, [](F& f, int v) {
            f.Top = v;
            return ok();
        });
        t["BorderIcons"] = field<F>(
            true, [](const QString& s) { return toSet(s, kBorderIcons); },
            [](F& f, unsigned v) {
                f.BorderIcons = v;
                return ok();
            });
        t["BorderStyle"] =
            enumField<F, TFormBorderStyle>(true, kBorderStyles, [](F& f, TFormBorderStyle v) {
                f.BorderStyle = v;
                return ok();
            });
        t["Caption"] = field<F>(true, toText, [](F& f, const QString& v) {
            f.Caption = v;
            return ok();
        });
        // The range is tested before the value is stored: 1 and 32767 pass, 0 and 32768 are
        // refused.
        t["ClientHeight"] = field<F>(true, toInt, [](F& f, int v) -> Error {
            if (v < 1 || v > 32767)
                return QStringLiteral("a client height must lie between 1 and 32767");
            f.ClientHeight = v;
            return ok();
        });
        t["ClientWidth"] = field<F>(true, toInt, [](F& f, int v) -> Error {
            if (v < 1 || v > 32767)
                return QStringLiteral("a client width must lie between 1 and 32767");
            f.ClientWidth = v;
            return ok();
        });
        t["Color"] = field<F>(true, toColor, [](F& f, TColor v) {
            f.Color = v;
            return ok();
        });
        t["Font.Charset"] = field<F>(false, toCharset, [](F& f, int v) {
            f.Font.Charset = v;
            return ok();
        });
        t["Font.Color"] = field<F>(false, toColor, [](F& f, TColor v) {
            f.Font.Color = v;
            return ok();
        });
        // Only negative heights pass: -13 is stored, while 0 and 13 are refused.
        t["Font.Height"] = field<F>(true, toInt, [](F& f, int v) -> Error {
            // Negative: the character height without internal leading, the pixel size of a face.
            if (v < -1000 || v > -1)
                return QStringLiteral("a window font needs a height from -1000 to -1");
            f.Font.setHeight(v);
            return ok();
        });
        t["Font.Name"] = field<F>(true, toText, [](F& f, const QString& v) -> Error {
            if (v.isEmpty()) return QStringLiteral("a font needs a name");
            f.Font.Name = v;
            return ok();
        });
        t["Font.Style"] = field<F>(
            false, [](const QString& s) { return toSet(s, kFontStyles); },
            [](F& f, unsigned v) {
                f.Font.Style = v;
                return ok();
            });
        t["OldCreateOrder"] = field<F>(false, toBool, [](F& f, bool v) {
            f.OldCreateOrder = v;
            return ok();
        });
        t["Position"] = enumField<F, TPosition>(true, kPositions, [](F& f, TPosition v) {
            f.Position = v;
            return ok();
        });
        t["Scaled"] = field<F>(false, toBool, [](F& f, bool v) {
            f.Scaled = v;
            return ok();
        });
        t["Visible"] = field<F>(true, toBool, [](F& f, bool v) {
            f.Visible = v;
            return ok();
        });
        t["PixelsPerInch"] = field<F>(false, toInt, [](F& f, int v) -> Error {
            if (v < 1 || v > 10000)
                return QStringLiteral("pixels per inch must lie between 1 and 10000");
            f.PixelsPerInch = v;
            return ok();
        });
        // Unlike pixels per inch, a text height of 0 is accepted.
        t["TextHeight"] = field<F>(false, toInt, [](F& f, int v) -> Error {
            if (v < 0 || v > 10000)
                return QStringLiteral("a text height must lie between 0 and 10000");
            f.TextHeight = v;
            return ok();
        });
        return t;
    }();
    return table;
}

// Same pattern as formFields(). The position and size entries come from addBounds, which is given
// sizeInRange as the check for sizes.
const FieldTable<TBitBtnRecord>& buttonFields() {
    static const FieldTable<TBitBtnRecord> table = [] {
        using B = TBitBtnRecord;
        FieldTable<B> t;
        addBounds(t, sizeInRange);
        t["Caption"] = field<B>(true, toText, [](B& b, const QString& v) {
            b.Caption = v;
            return ok();
        });
        // The order is stored before it is checked. That does no harm, because on an error
        // buildButton returns before the record reaches the list of controls.
        t["TabOrder"] = field<B>(true, toInt, [](B& b, int v) {
            b.TabOrder = v;
            return tabOrderInRange(v);
        });
        t["OnClick"] = field<B>(true, toText, [](B& b, const QString& v) {
            b.OnClick = v;
            return ok();
        });
        return t;
    }();
    return table;
}

// The report inside a group box has no entry here: it is a child object, not a property, and
// buildGroupBox deals with it.
const FieldTable<TGroupBoxRecord>& groupBoxFields() {
    static const FieldTable<TGroupBoxRecord> table = [] {
        using G = TGroupBoxRecord;
        FieldTable<G> t;
        addBounds(t, sizeInRange);
        t["Caption"] = field<G>(true, toText, [](G& g, const QString& v) {
            g.Caption = v;
            return ok();
        });
        t["TabOrder"] = field<G>(true, toInt, [](G& g, int v) {
            g.TabOrder = v;
            return tabOrderInRange(v);
        });
        t["Visible"] = field<G>(false, toBool, [](G& g, bool v) {
            g.Visible = v;
            return ok();
        });
        return t;
    }();
    return table;
}

// Finds the line to quote in an error about one property. The first property of that name counts;
// if the object stores none, the object's own line is given instead.
qint64 lineOf(const StoredObject& object, const QString& property) {
    for (const StoredProperty& p : object.properties)
        if (p.name == property) return p.line;
    return object.line;
}

// Component names are the members' names, so they must be unique across the whole window.
std::optional<DescriptionError> checkUniqueNames(const StoredObject& object, QSet<QString>& names) {
    // The one set is handed through the whole recursion, parent before children and children in
    // stored order, so the error names the later of two equal names. A control inside a report
    // therefore also clashes with a button of the window.
    if (names.contains(object.name))
        return DescriptionError{object.file,
                                object.name,
                                {},
                                QStringLiteral("line %1: name used twice").arg(object.line)};
    names.insert(object.name);
    for (const StoredObject& child : object.children)
        if (auto e = checkUniqueNames(child, names)) return e;
    return std::nullopt;
}

// Keeps what has been used so far during one build: the member names already bound and the owner
// of each tab order. It holds references to the form and the members, so both must outlive it;
// buildMainWindow makes it on the stack for a single run.
class Binder {
public:
    Binder(const StoredObject& form, const MainWindowMembers& members)
        : form_(form), members_(members) {}

    // Checks the name against the list for its own kind only, so a button carrying a group box's
    // name is refused. A repeated name would go unnoticed here; checkUniqueNames has ruled that
    // out before the first call.
    std::optional<DescriptionError> bind(const StoredObject& object, const QStringList& names,
                                         const QString& kind) {
        if (!names.contains(object.name))
            return DescriptionError{object.file,
                                    object.name,
                                    {},
                                    QStringLiteral("line %1: the window has no %2 of this name")
                                        .arg(object.line)
                                        .arg(kind)};
        bound_.insert(object.name);
        return std::nullopt;
    }

    // Buttons and group boxes share one sequence. If a button has taken order 3 and a group box
    // stores 3 as well, the group box fails and the message names the button. Gaps in the sequence
    // are accepted.
    std::optional<DescriptionError> tabOrder(const StoredObject& object, int order) {
        if (tabOrders_.contains(order))
            return DescriptionError{object.file, object.name, QStringLiteral("TabOrder"),
                                    QStringLiteral("line %1: tab order %2 already belongs to %3")
                                        .arg(lineOf(object, QStringLiteral("TabOrder")))
                                        .arg(order)
                                        .arg(tabOrders_.value(order))};
        tabOrders_.insert(order, object.name);
        return std::nullopt;
    }

    // The reverse of bind(): every button, group box and report the window expects must have
    // turned up. Buttons are searched first, then group boxes, then reports, and the first
    // absentee is reported against the form. Handlers are left out, so one that no button uses is
    // no error.
    std::optional<DescriptionError> allBound() const {
        for (const QStringList* names :
             {&members_.buttons, &members_.groupBoxes, &members_.reports})
            for (const QString& name : *names)
                if (!bound_.contains(name))
                    return DescriptionError{form_.file,
                                            form_.name,
                                            {},
                                            QStringLiteral("no component named %1").arg(name)};
        return std::nullopt;
    }

private:
    const StoredObject& form_;
    const MainWindowMembers& members_;
    QSet<QString> bound_;
    QMap<int, QString> tabOrders_;
};

// Adds the button to the controls only after its fields, its handler, its lack of children, its
// name and its tab order have all passed. The handler test needs applyFields to have filled
// OnClick first.
std::optional<DescriptionError> buildButton(const StoredObject& object, Binder& binder,
                                            const MainWindowMembers& members,
                                            std::vector<TControlRecord>& controls) {
    TBitBtnRecord button;
    button.Name = object.name;
    if (auto e = applyFields(object, buttonFields(), button)) return e;
    if (!members.handlers.contains(button.OnClick))
        return DescriptionError{object.file, object.name, QStringLiteral("OnClick"),
                                QStringLiteral("line %1: the window has no handler '%2'")
                                    .arg(lineOf(object, QStringLiteral("OnClick")))
                                    .arg(button.OnClick)};
    if (!object.children.empty())
        return DescriptionError{object.file,
                                object.name,
                                {},
                                QStringLiteral("line %1: a button holds nothing").arg(object.line)};
    if (auto e = binder.bind(object, members.buttons, QStringLiteral("button"))) return e;
    if (auto e = binder.tabOrder(object, button.TabOrder)) return e;
    controls.emplace_back(std::move(button));
    return std::nullopt;
}

std::optional<DescriptionError> buildGroupBox(const StoredObject& object, Binder& binder,
                                              const MainWindowMembers& members,
                                              std::vector<TControlRecord>& controls) {
    TGroupBoxRecord box;
    box.Name = object.name;
    if (auto e = applyFields(object, groupBoxFields(), box)) return e;
    // The count is tested first, so front() is never called on an empty list.
    if (object.children.size() != 1 || object.children.front().className != u"TQuickRep")
        return DescriptionError{
            object.file,
            object.name,
            {},
            QStringLiteral("line %1: a group box holds exactly one report").arg(object.line)};
    // The box claims its name and tab order before its report is built, so a fault in the box is
    // reported ahead of one in the report.
    if (auto e = binder.bind(object, members.groupBoxes, QStringLiteral("group box"))) return e;
    if (auto e = binder.tabOrder(object, box.TabOrder)) return e;
    const StoredObject& reportObject = object.children.front();
    auto report = buildReport(reportObject);
    if (!report.ok()) return report.error;
    if (auto e = binder.bind(reportObject, members.reports, QStringLiteral("report"))) return e;
    // The box record owns its report through a unique_ptr and so cannot be copied; both the report
    // and the finished box have to be moved.
    box.Report = std::move(*report.value);
    controls.emplace_back(std::move(box));
    return std::nullopt;
}

}  // namespace

DescriptionResult<MainWindowDescription> buildMainWindow(const StoredObject& object,
                                                         const MainWindowMembers& members) {
    using Result = DescriptionResult<MainWindowDescription>;
    // Wraps an error in a result that carries no value, so callers never see a half-built
    // description.
    auto fail = [](DescriptionError e) { return Result{std::nullopt, std::move(e)}; };

    if (object.className != members.formClass)
        return fail({object.file,
                     object.name,
                     {},
                     QStringLiteral("the window must be of class %1").arg(members.formClass)});
    if (object.name != members.formName)
        return fail({object.file,
                     object.name,
                     {},
                     QStringLiteral("the window must be named %1").arg(members.formName)});

    MainWindowDescription description;
    description.Form.Name = object.name;
    description.Form.File = object.file;
    if (auto e = applyFields(object, formFields(), description.Form)) return fail(*e);

    // Must come before the children are bound, since bind() relies on names being unique.
    QSet<QString> names;
    if (auto e = checkUniqueNames(object, names)) return fail(*e);

    Binder binder(object, members);
    // Controls are appended in the order the children are stored, which MainWindowDescription
    // promises as build order and stacking.
    for (const StoredObject& child : object.children) {
        std::optional<DescriptionError> e;
        if (child.className == u"TBitBtn")
            e = buildButton(child, binder, members, description.Controls);
        else if (child.className == u"TGroupBox")
            e = buildGroupBox(child, binder, members, description.Controls);
        else
            e = DescriptionError{child.file,
                                 child.name,
                                 {},
                                 QStringLiteral("line %1: class %2 cannot stand here")
                                     .arg(child.line)
                                     .arg(child.className)};
        if (e) return fail(*e);
    }
    // Only now can a missing component be told from one that simply comes later in the file.
    if (auto e = binder.allBound()) return fail(*e);
    return Result{std::move(description), {}};
}
