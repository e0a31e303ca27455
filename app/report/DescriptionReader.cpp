/*
 * Reads XML descriptions into object trees in one pass, driven by expat callbacks. Parser keeps a
 * stack of open elements, and the kind on top decides what the next start tag may be and where its
 * data goes. An include starts a fresh Parser through readData, one level deeper, and the object
 * it yields fills the child's place. The first fault stops expat and becomes the result, so a
 * caller gets either a whole tree or an error.
 */
#include "report/DescriptionReader.h"

#include <expat.h>

#include <QFile>
#include <cstring>
#include <climits>
#include <memory>
#include <type_traits>
#include <vector>

// Empty parts are left out: all three give "a.xml, record Label1, field Caption: message", a file
// alone gives "a.xml: message".
QString DescriptionError::toString() const {
    QString where = file;
    if (!record.isEmpty()) where += QStringLiteral(", record %1").arg(record);
    if (!field.isEmpty()) where += QStringLiteral(", field %1").arg(field);
    return QStringLiteral("%1: %2").arg(where, message);
}

namespace {

// The top file is depth 0 and includes may go down to depth 4, so at most five parsers are alive
// at once and a file that includes itself ends in an error. Nesting is counted within one file,
// from 0 at its top object, and starts again in an included one.
constexpr int kMaxIncludeDepth = 4;
constexpr int kMaxNesting = 16;

// expat, not QXmlStreamReader: the three forms are read before the main window shows, and
// expat reads them with half the work.
using ExpatParser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)>;

// expat hands over names and values in turn, ended by a null pointer, hence the step of 2. Null
// means the attribute is absent, while an empty one comes back as an empty string; readChild
// depends on the difference.
const char* attribute(const XML_Char** attributes, const char* name) {
    for (int i = 0; attributes[i]; i += 2)
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return nullptr;
}

// A missing attribute becomes a null QString, so isEmpty rejects it together with an empty one.
QString text(const char* utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }

class Parser {
public:
    Parser(const DescriptionReader& reader, const QString& folder, const QString& file,
           int includeDepth)
        : reader_(reader),
          folder_(folder),
          file_(file),
          includeDepth_(includeDepth),
          xml_(XML_ParserCreate(nullptr), &XML_ParserFree) {}

    DescriptionResult<StoredObject> parse(const QByteArray& data) {
        if (!xml_) return fail({}, {}, QStringLiteral("no memory to read the description"));
        // XML_Parse takes its length as an int, so a larger array has to be refused before the
        // cast below.
        if (data.size() > INT_MAX) return fail({}, {}, QStringLiteral("the description is too large"));
        XML_SetUserData(xml_.get(), this);
        XML_SetElementHandler(xml_.get(), &Parser::onStart, &Parser::onEnd);
        const XML_Status status = XML_Parse(xml_.get(), data.constData(),
                                            static_cast<int>(data.size()), XML_TRUE);
        // Tested before the status, because a stop from a callback also makes XML_Parse fail, and
        // xmlFailure would then report the abort in place of the stored fault.
        if (failed_) return {std::nullopt, error_};
        if (status != XML_STATUS_OK) return xmlFailure();
        if (!root_) return fail({}, {}, QStringLiteral("no object found"));
        return {std::move(*root_), {}};
    }

private:
    // One open element. Objects and properties are read; everything else inside an <item> or
    // an <include> is passed over.
    struct Open {
        enum class Kind { Object, Property, Skipped } kind;
        // These pointers lead into lists that grow. They stay valid because an open element is the
        // last of its parent's list, and a sibling is appended only after it has been popped.
        StoredObject* object = nullptr;      // the object, or the property's owner
        StoredProperty* property = nullptr;  // for Property
        int nesting = 0;                     // objects above this one
        bool childrenStarted = false;
    };

    static void onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
        static_cast<Parser*>(self)->start(name, attributes);
    }
    // After a stop, expat may still report the end of the element it stopped in.
    static void onEnd(void* self, const XML_Char*) {
        auto* parser = static_cast<Parser*>(self);
        // A start tag that succeeds pushes exactly one entry and one that fails sets failed_, so
        // this pop matches its push.
        if (!parser->failed_) parser->open_.pop_back();
    }

    void start(const char* name, const XML_Char** attributes) {
        if (failed_) return;
        // An empty stack means the first element, since expat itself reports a second top element
        // as an error.
        if (open_.empty()) {
            if (std::strcmp(name, "object") != 0) {
                stop({}, {}, QStringLiteral("the top element must be <object>"));
                return;
            }
            root_.emplace();
            if (readObject(*root_, attributes, 0)) open_.push_back({Open::Kind::Object, &*root_});
            return;
        }
        Open& top = open_.back();
        switch (top.kind) {
            case Open::Kind::Skipped:
                open_.push_back({Open::Kind::Skipped});
                return;
            case Open::Kind::Property:
                readItem(top, name, attributes);
                return;
            case Open::Kind::Object:
                readChild(top, name, attributes);
                return;
        }
    }

    void readChild(Open& parent, const char* name, const XML_Char** attributes) {
        StoredObject& object = *parent.object;
        if (std::strcmp(name, "property") == 0) {
            // Properties have to come before children, and an include counts as a child.
            if (parent.childrenStarted) {
                stopHere(object.name, text(attribute(attributes, "name")),
                         QStringLiteral("property after a child object"));
                return;
            }
            StoredProperty property;
            property.name = text(attribute(attributes, "name"));
            property.line = line();
            if (property.name.isEmpty()) {
                stopHere(object.name, {}, QStringLiteral("property without a name"));
                return;
            }
            // Even value="" makes a plain property; only a missing value makes a list, which may
            // then hold no items.
            if (const char* value = attribute(attributes, "value"))
                property.value = QString::fromUtf8(value);
            else
                property.isList = true;
            object.properties.push_back(std::move(property));
            // The push comes last in each branch: it can move the stack's storage, after which
            // parent no longer refers to a live entry.
            open_.push_back({Open::Kind::Property, &object, &object.properties.back()});
        } else if (std::strcmp(name, "object") == 0) {
            parent.childrenStarted = true;
            const int nesting = parent.nesting + 1;
            object.children.emplace_back();
            if (readObject(object.children.back(), attributes, nesting))
                open_.push_back({Open::Kind::Object, &object.children.back(), nullptr, nesting});
        } else if (std::strcmp(name, "include") == 0) {
            parent.childrenStarted = true;
            object.children.emplace_back();
            if (readInclude(object, object.children.back(), attributes))
                open_.push_back({Open::Kind::Skipped});
        } else {
            stopHere(object.name, {},
                     QStringLiteral("unexpected element <%1>").arg(QString::fromUtf8(name)));
        }
    }

    void readItem(Open& list, const char* name, const XML_Char** attributes) {
        const char* value = attribute(attributes, "value");
        if (!list.property->isList) {
            stopHere(list.object->name, list.property->name,
                     QStringLiteral("a property has a value or items, not both"));
        } else if (std::strcmp(name, "item") != 0 || !value) {
            stopHere(list.object->name, list.property->name,
                     QStringLiteral("a list holds <item value=\"...\"/> only"));
        } else {
            list.property->items.push_back(QString::fromUtf8(value));
            open_.push_back({Open::Kind::Skipped});
        }
    }

    // Fills in an object already placed in the tree. A failure can leave it half filled, but parse
    // then returns the error and no tree.
    bool readObject(StoredObject& object, const XML_Char** attributes, int nesting) {
        if (nesting > kMaxNesting) return stopHere({}, {}, QStringLiteral("objects nest too deep"));
        object.className = text(attribute(attributes, "class"));
        object.name = text(attribute(attributes, "name"));
        object.file = file_;
        object.line = line();
        if (object.className.isEmpty())
            return stopHere(object.name, {}, QStringLiteral("object without a class"));
        if (object.name.isEmpty())
            return stopHere({}, {}, QStringLiteral("object of class %1 without a name")
                                        .arg(object.className));
        return true;
    }

    bool readInclude(const StoredObject& object, StoredObject& child,
                     const XML_Char** attributes) {
        const QString name = text(attribute(attributes, "file"));
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.'))
            return stopHere(object.name, {},
                            QStringLiteral("include needs a plain file name, not '%1'").arg(name));
        if (includeDepth_ >= kMaxIncludeDepth)
            return stopHere(object.name, {}, QStringLiteral("includes nest too deep"));
        QFile file(folder_ + u'/' + name);
        if (!file.open(QIODevice::ReadOnly))
            return stopHere(object.name, {},
                            QStringLiteral("cannot read included file %1").arg(name));
        auto result = reader_.readData(file.readAll(), name, includeDepth_ + 1);
        if (!result.ok()) {
            // The nested error already names the included file, so it is passed on unchanged
            // instead of being rewritten for this one.
            error_ = result.error;
            return stop();
        }
        child = std::move(*result.value);
        return true;
    }

    qint64 line() const { return static_cast<qint64>(XML_GetCurrentLineNumber(xml_.get())); }

    // A malformed document: the error is the innermost open object's, and its open property's.
    DescriptionResult<StoredObject> xmlFailure() {
        const XML_Error code = XML_GetErrorCode(xml_.get());
        if (code == XML_ERROR_JUNK_AFTER_DOC_ELEMENT && root_ && open_.empty())
            return fail(root_->name, {}, QStringLiteral("content after the top object"));
        QString record, field;
        // The stack runs from the outside in, so later entries overwrite earlier ones. With Band1,
        // its child Label1 and that child's property Caption open, the result is Label1 and
        // Caption.
        for (const Open& o : open_) {
            if (o.kind == Open::Kind::Object) record = o.object->name;
            if (o.kind == Open::Kind::Property) field = o.property->name;
        }
        return fail(record, field, QStringLiteral("line %1: %2")
                                       .arg(line())
                                       .arg(QString::fromUtf8(XML_ErrorString(code))));
    }

    // For use outside the callbacks, where no parse is running; stop is its counterpart inside
    // them.
    DescriptionResult<StoredObject> fail(const QString& record, const QString& field,
                                         const QString& message) {
        error_ = {file_, record, field, message};
        return {std::nullopt, error_};
    }

    // Ends the reading at the first fault; the callbacks stop with it.
    bool stop() {
        failed_ = true;
        // XML_FALSE ends the parse for good instead of suspending it.
        XML_StopParser(xml_.get(), XML_FALSE);
        return false;
    }
    bool stop(const QString& record, const QString& field, const QString& message) {
        error_ = {file_, record, field, message};
        return stop();
    }
    // Returns false like stop, so a bool reader can return the call directly and its caller then
    // skips the push.
    bool stopHere(const QString& record, const QString& field, const QString& message) {
        return stop(record, field, QStringLiteral("line %1: %2").arg(line()).arg(message));
    }

    const DescriptionReader& reader_;
    QString folder_;
    QString file_;
    int includeDepth_;
    ExpatParser xml_;
    std::optional<StoredObject> root_;
    std::vector<Open> open_;
    DescriptionError error_;
    bool failed_ = false;
};

}  // namespace

DescriptionResult<StoredObject> DescriptionReader::readFile(const QString& fileName) const {
    QFile file(folder_ + u'/' + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, {fileName, {}, {}, QStringLiteral("cannot read the file")}};
    return readData(file.readAll(), fileName);
}

// Gives each file a Parser of its own. readFile enters at depth 0 through the default argument,
// readInclude at one more than its own depth, and both look in the same folder.
DescriptionResult<StoredObject> DescriptionReader::readData(const QByteArray& data,
                                                            const QString& fileName,
                                                            int includeDepth) const {
    Parser parser(*this, folder_, fileName, includeDepth);
    return parser.parse(data);
}
