#pragma once

#include <QByteArray>
#include <QString>

#include "report/StoredDescription.h"

// Reads a stored description (XML) into a tree of objects. <include file="x.xml"/> inside an
// object is replaced by the object stored in that file, looked up beside the including file;
// only bare file names are accepted, so a description cannot reach outside its folder.
class DescriptionReader {
public:
    // folder: where included files are looked up (":/layouts" for the built-in ones).
    explicit DescriptionReader(QString folder) : folder_(std::move(folder)) {}

    DescriptionResult<StoredObject> readFile(const QString& fileName) const;
    DescriptionResult<StoredObject> readData(const QByteArray& data, const QString& fileName,
                                             int includeDepth = 0) const;

private:
    QString folder_;
};
