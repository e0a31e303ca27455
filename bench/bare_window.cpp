// The bare Qt reference for the outside measures (launch_outside): a window of the main
// window's caption with a fixed 249 x 160 client area and three push buttons at the main
// window's places, centred on the screen. Each button opens a bare preview: a maximised window
// captioned "Print Preview", of the same kind as the program's, that draws the picture of the
// button's form (FOLDER/<form>.pic, written by page_pictures and read on the click) at the
// width zoom, on the view's dark background.
//
//   bare_window FOLDER [--busy-cursor] [--group-boxes] [--icon]
//
// The options add, one by one, what the program's start-up does beyond this window, so that
// their cost can be told from outside: the busy cursor set before the window is made, the three
// group boxes of the stored description with their captions (two hidden, all outside the
// client area), a 30 x 23 window icon.

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <cstring>

namespace {

class BarePreview : public QDialog {
public:
    explicit BarePreview(const QString& pictureFile) {
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
        setWindowTitle(QStringLiteral("Print Preview"));
        setBackgroundRole(QPalette::Dark);
        setAutoFillBackground(true);
        if (!picture_.load(pictureFile))
            std::fprintf(stderr, "bare_window: cannot read %s\n", qPrintable(pictureFile));
        setWindowState(windowState() | Qt::WindowMaximized);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QRect page = picture_.boundingRect();
        if (page.isEmpty()) return;
        const double scale = width() * 0.9 / page.width();
        const QRectF target((width() - page.width() * scale) / 2, 0, page.width() * scale,
                            page.height() * scale);
        QPainter painter(this);
        painter.fillRect(target, Qt::white);
        painter.translate(target.topLeft());
        painter.scale(scale, scale);
        painter.drawPicture(0, 0, picture_);
    }

private:
    QPicture picture_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QString folder = QStringLiteral(".");
    bool busyCursor = false, groupBoxes = false, icon = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--busy-cursor"))
            busyCursor = true;
        else if (!std::strcmp(argv[i], "--group-boxes"))
            groupBoxes = true;
        else if (!std::strcmp(argv[i], "--icon"))
            icon = true;
        else
            folder = QString::fromLocal8Bit(argv[i]);
    }
    if (busyCursor) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    if (icon) {
        QImage picture(30, 23, QImage::Format_ARGB32);
        picture.fill(0xff505050);
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(picture)));
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Prelario Torvi Informática "));
    window.setFixedSize(249, 160);
    struct Place {
        const char* caption;
        int top;
        const char* form;
    };
    const Place buttons[] = {{"Prescrição Médica", 49, "qPrescricaoMedica"},
                             {"Evolução Médica", 69, "QuickRep1"},
                             {"Evolução de Enfermagem", 89, "QuickRep6"}};
    for (const Place& p : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(p.caption), &window);
        button->setGeometry(50, p.top, 149, 21);
        const QString file = folder + u'/' + QString::fromLatin1(p.form) + QStringLiteral(".pic");
        QObject::connect(button, &QPushButton::clicked, &window, [file] {
            BarePreview preview(file);
            preview.exec();
        });
    }
    if (groupBoxes) {
        struct Box {
            const char* caption;
            int left;
            int width;
            bool visible;
        };
        const Box boxes[] = {{"Prescrição Médica", 64, 121, false},
                             {"Evolucao de enfermagem ", 188, 169, false},
                             {"Evolucao Médica", 360, 129, true}};
        for (const Box& b : boxes) {
            auto* box = new QGroupBox(QString::fromUtf8(b.caption), &window);
            box->setGeometry(b.left, 248, b.width, 29);
            box->setVisible(b.visible);
        }
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->geometry().center() - window.rect().center());
    window.show();
    return QApplication::exec();
}
