// The reference for start-up: a bare Qt window with the main window's widgets (three buttons
// and three group boxes with their captions, places and sizes, the same fixed client size and
// caption, centred on the screen), built in code, ending at its first painted frame.
// Marks as startup_prelario.

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "BenchMark.h"
#include "FirstPaintQuit.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    FirstPaintQuit quitter([&window](const QObject* watched) { return watched == &window; });
    application.installEventFilter(&quitter);

    window.setWindowTitle(QStringLiteral("Prelario Torvi Informática "));
    window.setFixedSize(249, 160);
    struct Place {
        const char* caption;
        int left, top, width, height;
        bool visible;
    };
    const Place buttons[] = {{"Prescrição Médica", 50, 49, 149, 21, true},
                             {"Evolução Médica", 50, 69, 149, 21, true},
                             {"Evolução de Enfermagem", 50, 89, 149, 21, true}};
    // As stored: the third box is not hidden but lies outside the client area.
    const Place boxes[] = {{"Prescrição Médica", 64, 248, 121, 29, false},
                           {"Evolucao de enfermagem ", 188, 248, 169, 29, false},
                           {"Evolucao Médica", 360, 248, 129, 29, true}};
    for (const Place& p : buttons)
        (new QPushButton(QString::fromUtf8(p.caption), &window))
            ->setGeometry(p.left, p.top, p.width, p.height);
    for (const Place& p : boxes) {
        auto* box = new QGroupBox(QString::fromUtf8(p.caption), &window);
        box->setGeometry(p.left, p.top, p.width, p.height);
        box->setVisible(p.visible);
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->geometry().center() - window.rect().center());
    window.show();

    QApplication::exec();
    reportMark("painted");
    return quitter.painted() ? 0 : 2;
}
