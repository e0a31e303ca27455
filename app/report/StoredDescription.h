#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

// A stored description as read: objects with their properties in stored order and their
// children in stored order. Values stay text here; the builders give them their types.
struct StoredProperty {
    QString name;
    QString value;       // scalar value, or empty for a list
    QStringList items;   // list value (<item> children), in order
    bool isList = false;
    qint64 line = 0;
};

struct StoredObject {
    QString className;
    QString name;
    QString file;  // the description file it was read from
    qint64 line = 0;
    std::vector<StoredProperty> properties;
    std::vector<StoredObject> children;
};

// A read error names the file, the record and the field where it can.
struct DescriptionError {
    QString file;
    QString record;
    QString field;
    QString message;

    QString toString() const;
};

template <typename T>
struct DescriptionResult {
    std::optional<T> value;
    DescriptionError error;

    bool ok() const { return value.has_value(); }
};
