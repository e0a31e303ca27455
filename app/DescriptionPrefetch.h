#pragma once

#include <QString>
#include <future>

#include "MainWindowRecords.h"

// The main window's stored description, read and built on a thread of its own from the moment
// this is made. Made before the application object, the reading goes on while the application
// connects to the display and waits on the server's replies.
class DescriptionPrefetch {
public:
    DescriptionPrefetch(QString folder, QString fileName);
    DescriptionPrefetch(const DescriptionPrefetch&) = delete;
    DescriptionPrefetch& operator=(const DescriptionPrefetch&) = delete;

    // The description, waited for; what the reading threw is thrown here, as when the window
    // reads its description itself. Once only.
    MainWindowDescription take();

private:
    QString folder_;
    QString fileName_;
    std::future<MainWindowDescription> reading_;  // its end is waited for when this goes
};
