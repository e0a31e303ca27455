// Writes each built-in form's page, composed at 96 per inch as the preview shows it, into a
// picture file FOLDER/<form>.pic, for the bare preview of bare_window to draw.
//
//   page_pictures FOLDER

#include <QDir>
#include <QGuiApplication>
#include <QPicture>
#include <cstdio>
#include <exception>

#include "BenchForms.h"
#include "DevicePageDestination.h"
#include "report/ReportComposer.h"

// Takes the forms of kBenchForms in turn: each is loaded, composed into an in-memory QPicture and
// saved only if it made exactly one page. The first failure ends the run with status 1, and
// pictures saved before it stay in the folder.
int main(int argc, char** argv) {
    // Made before argc is checked because Qt removes the options it recognises from argc and argv;
    // text drawing needs it too.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: page_pictures FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // The path "." makes the folder itself with any missing parents, and succeeds if it already
    // exists.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "page_pictures: cannot make %s\n", argv[1]);
        return 1;
    }
    for (const BenchForm& form : kBenchForms) {
        try {
            const auto report = loadBenchForm(QString::fromLatin1(form.file));
            const OutputPaper paper = formPaper(*report);
            const DeviceMapping mapping = DeviceMapping::forPicture(96);
            QPicture picture;
            // Fixes the bounds to the whole sheet; otherwise QPicture derives them from what is
            // drawn, losing the blank margins.
            picture.setBoundingRect(
                QRect(0, 0, mapping.width(paper.width()), mapping.height(paper.length())));
            DevicePageDestination destination(picture, mapping);
            if (!composeReport(*report, destination, paper).ok() || destination.pages() != 1)
                throw std::runtime_error("the form did not compose into one page");
            // Keeps what precedes the first dot, so "a.b.c" gives "a"; names sharing that part
            // would overwrite one another's picture.
            const QString name = QString::fromLatin1(form.file).section(u'.', 0, 0);
            if (!picture.save(folder.filePath(name + QStringLiteral(".pic"))))
                throw std::runtime_error("the picture could not be written");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "page_pictures: %s: %s\n", form.file, e.what());
            return 1;
        }
    }
    return 0;
}
