#pragma once

#include <QString>
#include <QStringList>

#include "MainWindowRecords.h"
#include "report/StoredDescription.h"

// The names a window binds its stored components and event handlers to. Every component of
// the description must bind to one of them, and every one of them must be bound.
struct MainWindowMembers {
    QString formClass;
    QString formName;
    QStringList buttons;
    QStringList groupBoxes;
    QStringList reports;
    QStringList handlers;
};

// Builds the window's own records and, through buildReport, the reports its group boxes hold.
// Strict like the report builder: an unknown, malformed, repeated or missing field, a name used
// twice anywhere in the window (reports included) or a component without its member fails the
// build with the file, the record and the field.
DescriptionResult<MainWindowDescription> buildMainWindow(const StoredObject& object,
                                                         const MainWindowMembers& members);
