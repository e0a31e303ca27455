// The program's own start-up, timed by launch_compare: the application object, then
// runStartup() as the program runs it, ending at the main window's first painted frame.
// Marks: "first-paint" as that paint starts, "painted" once the frame is done.

#include <QApplication>

#include "BenchMark.h"
#include "FirstPaintQuit.h"
#include "Startup.h"
#include "uPrelarioTorvi.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    FirstPaintQuit quitter([](const QObject* watched) {
        return watched != nullptr && qobject_cast<const TfrmPrelarioTorvi*>(watched) != nullptr;
    });
    application.installEventFilter(&quitter);

    StartupHooks hooks;
    hooks.messageLoop = [] {
        QApplication::exec();
        reportMark("painted");
    };
    const int code = runStartup(hooks);
    return quitter.painted() ? code : 2;
}
