#pragma once

#include <QString>
#include <functional>

// What a start-up run may have replaced. The program runs with the defaults; tests drive the
// window, or force a failure, through the message loop.
struct StartupHooks {
    QString layoutsFolder = QStringLiteral(":/layouts");
    QString windowDescription = QStringLiteral("frmPrelarioTorvi.xml");
    // Runs in place of the application's message loop (QApplication::exec()).
    std::function<void()> messageLoop;
    // Runs just before the main window is built.
    std::function<void()> beforeWindow;
};

// From the busy cursor to the end, on an application object that exists already: title and
// icon, the main window from its stored description, the message loop, the default cursor
// whatever happens, and the main window freed. A failure that escapes is reported in the
// start-up failure box. Returns the exit code: 0, or 1 after such a failure.
int runStartup(const StartupHooks& hooks = {});

// The program: the application object (with Qt's own launch options), then runStartup.
int runPrelarioTorvi(int& argc, char** argv, const StartupHooks& hooks = {});
