#include "report/DescriptionReader.h"

#include <QFile>
#include <QXmlStreamReader>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

QString DescriptionError::toString() const {
    QString where = file;
    if (!record.isEmpty()) where += QStringLiteral(", record %1").arg(record);
    if (!field.isEmpty()) where += QStringLiteral(", field %1").arg(field);
    return QStringLiteral("%1: %2").arg(where, message);
}

namespace {

constexpr int kMaxIncludeDepth = 4;
constexpr int kMaxNesting = 16;
// Files included by the top file are read on threads of their own while the top file is read
// on; deeper ones are read in turn on the thread that includes them.
constexpr std::size_t kMaxParallelIncludes = 8;

// An included file being read on its own thread.
class PendingInclude {
public:
    PendingInclude(const DescriptionReader& reader, QByteArray data, QString name, int depth)
        : worker_([this, &reader, data = std::move(data), name = std::move(name), depth] {
              try {
                  result_ = reader.readData(data, name, depth);
              } catch (...) {
                  failure_ = std::current_exception();
              }
          }) {}
    ~PendingInclude() { wait(); }
    PendingInclude(const PendingInclude&) = delete;
    PendingInclude& operator=(const PendingInclude&) = delete;

    void wait() {
        if (worker_.joinable()) worker_.join();
    }
    // After wait(): the result, or what the reading threw.
    DescriptionResult<StoredObject>& result() {
        if (failure_) std::rethrow_exception(failure_);
        return result_;
    }

private:
    DescriptionResult<StoredObject> result_;
    std::exception_ptr failure_;
    std::thread worker_;  // last: starts once the rest is made
};

class Parser {
public:
    Parser(const DescriptionReader& reader, const QString& folder, const QString& file,
           int includeDepth)
        : reader_(reader), folder_(folder), file_(file), includeDepth_(includeDepth) {}

    DescriptionResult<StoredObject> parse(const QByteArray& data) {
        auto result = parseTop(data);
        // Read in turn, the first included file that failed would have stopped the reading
        // where it is included, before anything that failed later: its error is the one.
        for (auto& include : pending_) {
            include->wait();
            if (!include->result().ok()) return {std::nullopt, include->result().error};
        }
        if (result.ok() && !pending_.empty()) {
            std::size_t next = 0;
            fillIncludes(*result.value, next);
        }
        return result;
    }

private:
    DescriptionResult<StoredObject> parseTop(const QByteArray& data) {
        xml_.addData(data);
        while (!xml_.atEnd() && !xml_.isStartElement()) xml_.readNext();
        if (xml_.hasError() || !xml_.isStartElement())
            return fail({}, {}, xmlMessage(QStringLiteral("no object found")));
        if (xml_.name() != u"object")
            return fail({}, {}, QStringLiteral("the top element must be <object>"));
        StoredObject root;
        if (!readObject(root, 0)) return {std::nullopt, error_};
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isStartElement())
                return fail(root.name, {}, QStringLiteral("content after the top object"));
        }
        if (xml_.hasError()) return fail(root.name, {}, xmlMessage({}));
        return {std::move(root), {}};
    }

    // Puts the included objects read on their own threads in their places, in stored order.
    // A place is a child without a class, which a read object never is.
    void fillIncludes(StoredObject& object, std::size_t& next) {
        for (StoredObject& child : object.children) {
            if (child.className.isEmpty())
                child = std::move(*pending_[next++]->result().value);
            else
                fillIncludes(child, next);
        }
    }

    QString xmlMessage(const QString& fallback) const {
        if (!xml_.hasError()) return fallback;
        return QStringLiteral("line %1: %2").arg(xml_.lineNumber()).arg(xml_.errorString());
    }

    DescriptionResult<StoredObject> fail(const QString& record, const QString& field,
                                         const QString& message) {
        error_ = {file_, record, field, message};
        return {std::nullopt, error_};
    }

    bool failHere(const QString& record, const QString& field, const QString& message) {
        error_ = {file_, record, field,
                  QStringLiteral("line %1: %2").arg(xml_.lineNumber()).arg(message)};
        return false;
    }

    bool readObject(StoredObject& object, int nesting) {
        if (nesting > kMaxNesting) return failHere({}, {}, QStringLiteral("objects nest too deep"));
        const auto attrs = xml_.attributes();
        object.className = attrs.value(QLatin1String("class")).toString();
        object.name = attrs.value(QLatin1String("name")).toString();
        object.file = file_;
        object.line = xml_.lineNumber();
        if (object.className.isEmpty())
            return failHere(object.name, {}, QStringLiteral("object without a class"));
        if (object.name.isEmpty())
            return failHere({}, {}, QStringLiteral("object of class %1 without a name")
                                        .arg(object.className));
        bool childrenStarted = false;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"property") {
                if (childrenStarted)
                    return failHere(object.name, xml_.attributes().value(QLatin1String("name")).toString(),
                                    QStringLiteral("property after a child object"));
                StoredProperty property;
                if (!readProperty(object, property)) return false;
                object.properties.push_back(std::move(property));
            } else if (xml_.name() == u"object") {
                childrenStarted = true;
                StoredObject child;
                if (!readObject(child, nesting + 1)) return false;
                object.children.push_back(std::move(child));
            } else if (xml_.name() == u"include") {
                childrenStarted = true;
                StoredObject child;
                if (!readInclude(object, child)) return false;
                object.children.push_back(std::move(child));
            } else {
                return failHere(object.name, {},
                                QStringLiteral("unexpected element <%1>").arg(xml_.name()));
            }
        }
        if (xml_.hasError()) return failHere(object.name, {}, xml_.errorString());
        return true;
    }

    bool readProperty(const StoredObject& object, StoredProperty& property) {
        const auto attrs = xml_.attributes();
        property.name = attrs.value(QLatin1String("name")).toString();
        property.line = xml_.lineNumber();
        if (property.name.isEmpty())
            return failHere(object.name, {}, QStringLiteral("property without a name"));
        if (attrs.hasAttribute(QLatin1String("value"))) {
            property.value = attrs.value(QLatin1String("value")).toString();
            if (xml_.readNextStartElement())
                return failHere(object.name, property.name,
                                QStringLiteral("a property has a value or items, not both"));
        } else {
            property.isList = true;
            while (xml_.readNextStartElement()) {
                if (xml_.name() != u"item" || !xml_.attributes().hasAttribute(QLatin1String("value")))
                    return failHere(object.name, property.name,
                                    QStringLiteral("a list holds <item value=\"...\"/> only"));
                property.items.push_back(xml_.attributes().value(QLatin1String("value")).toString());
                xml_.skipCurrentElement();
            }
        }
        if (xml_.hasError()) return failHere(object.name, property.name, xml_.errorString());
        return true;
    }

    bool readInclude(const StoredObject& object, StoredObject& child) {
        const QString name = xml_.attributes().value(QLatin1String("file")).toString();
        xml_.skipCurrentElement();
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.'))
            return failHere(object.name, {},
                            QStringLiteral("include needs a plain file name, not '%1'").arg(name));
        if (includeDepth_ >= kMaxIncludeDepth)
            return failHere(object.name, {}, QStringLiteral("includes nest too deep"));
        QFile file(folder_ + u'/' + name);
        if (!file.open(QIODevice::ReadOnly))
            return failHere(object.name, {},
                            QStringLiteral("cannot read included file %1").arg(name));
        QByteArray data = file.readAll();
        if (includeDepth_ == 0 && pending_.size() < kMaxParallelIncludes) {
            try {
                pending_.push_back(
                    std::make_unique<PendingInclude>(reader_, data, name, includeDepth_ + 1));
                return true;  // child stays a place until the reading is done
            } catch (const std::system_error&) {
                // No thread to be had: read it here.
            }
        }
        auto result = reader_.readData(data, name, includeDepth_ + 1);
        if (!result.ok()) {
            error_ = result.error;
            return false;
        }
        child = std::move(*result.value);
        return true;
    }

    const DescriptionReader& reader_;
    QString folder_;
    QString file_;
    int includeDepth_;
    QXmlStreamReader xml_;
    DescriptionError error_;
    std::vector<std::unique_ptr<PendingInclude>> pending_;  // in stored order
};

}  // namespace

DescriptionResult<StoredObject> DescriptionReader::readFile(const QString& fileName) const {
    QFile file(folder_ + u'/' + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, {fileName, {}, {}, QStringLiteral("cannot read the file")}};
    return readData(file.readAll(), fileName);
}

DescriptionResult<StoredObject> DescriptionReader::readData(const QByteArray& data,
                                                            const QString& fileName,
                                                            int includeDepth) const {
    Parser parser(*this, folder_, fileName, includeDepth);
    return parser.parse(data);
}
