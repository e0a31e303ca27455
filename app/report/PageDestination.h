#pragma once

#include <QString>

#include "report/DeviceMapping.h"

class QPainter;

// Where a composition run puts its pages: page pictures for the preview, or a printer.
// The run draws in device units through mapping(); it does not know which device it is.
class PageDestination {
public:
    virtual ~PageDestination() = default;

    // Fixes the device mapping and starts the document; false, with a message, on failure.
    virtual bool beginDocument(QString* error) = 0;
    virtual DeviceMapping mapping() const = 0;
    // Closes the page in progress, if any, and opens the next. The painter stays owned by the
    // destination and is valid until the next call to newPage() or endDocument().
    virtual QPainter* newPage(QString* error) = 0;
    // Closes the last page. cancelled: the run stopped on request and its pages are unwanted.
    virtual bool endDocument(bool cancelled, QString* error) = 0;
};
