#include "Startup.h"

#include <QApplication>
#include <memory>

#include "DefaultCursorOnExit.h"
#include "StartupFailure.h"
#include "WindowIcon.h"
#include "platform/FontCatalogueWarmUp.h"
#include "platform/ScreenCursor.h"
#include "platform/StandardErrorBox.h"
#include "preview/PreviewCommands.h"
#include "report/DescriptionReader.h"
#include "uPrelarioTorvi.h"

int runStartup(const StartupHooks& hooks) {
    std::unique_ptr<TfrmPrelarioTorvi> window;  // freed last, after the clean-up
    int exitCode = 0;
    try {
        DefaultCursorOnExit cleanup;
        ScreenCursor::setCursor(crHourGlass);
        // The application title labels the taskbar entry. It is not set as the display name,
        // which Qt would append to the window's own caption.
        QApplication::setApplicationName(QStringLiteral("Prelario Torvi"));
        QGuiApplication::setDesktopFileName(QStringLiteral("prelario-torvi"));
        QApplication::setWindowIcon(programWindowIcon());
        PreviewCommands::install();
        const DescriptionReader reader(hooks.layoutsFolder);
        if (hooks.beforeWindow)
            hooks.beforeWindow();
        window = std::make_unique<TfrmPrelarioTorvi>(reader, hooks.windowDescription);
        frmPrelarioTorvi = window.get();
        if (hooks.messageLoop)
            hooks.messageLoop();
        else
            QApplication::exec();
    } catch (...) {
        // The cursor is back at its default here: the clean-up ran on the way out.
        const QString kind = startupfailure::currentKind();
        QString message;
        try {
            throw;
        } catch (const std::exception& e) {
            message = QString::fromUtf8(e.what());
        } catch (...) {
        }
        const auto origin = startupfailure::originOf(reinterpret_cast<const void*>(&runStartup));
        StandardErrorBox::showStartupFailure(
            startupfailure::text(kind, origin.module, origin.address, message));
        exitCode = 1;
    }
    frmPrelarioTorvi = nullptr;
    window.reset();
    return exitCode;
}

int runPrelarioTorvi(int& argc, char** argv, const StartupHooks& hooks) {
    FontCatalogueWarmUp fonts;  // while the display is connected
    // The application object comes first: the screen cursor and the boxes need it.
    QApplication application(argc, argv);
    StartupHooks withFonts = hooks;
    withFonts.beforeWindow = [&fonts, before = hooks.beforeWindow] {
        fonts.finish();
        if (before)
            before();
    };
    return runStartup(withFonts);
}
