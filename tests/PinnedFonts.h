#pragma once

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <QTest>

#include "report/DeviceFont.h"

// The tests measure and draw with the fonts of their own fontconfig configuration
// (tests/fonts.conf.in, given to every test as FONTCONFIG_FILE). Should a face the layouts
// name resolve to anything but its stand-in, widths and pixels would be checked against the
// wrong metrics; this says so at the start, naming the face.
namespace pinned_fonts {

struct StandIn {
    const char* face;     // as the layouts and the window name it
    const char* standIn;  // what the tests expect it to be drawn with
};

inline constexpr StandIn kStandIns[] = {
    {"Courier New", "Liberation Mono"},
    {"Times New Roman", "Liberation Serif"},
    {"Arial", "Liberation Sans"},
    {"MS Sans Serif", "DejaVu Sans"},  // the window's and two prescription labels'
    {"DejaVu Sans", "DejaVu Sans"},    // what the window names where its face is missing
    {"Sans Serif", "DejaVu Sans"},     // the preview's toolbar icons
};

// One line per face that resolves elsewhere, regular or bold, as the program builds its fonts;
// empty when every face is on its stand-in.
inline QString problems() {
    QStringList found;
    for (const StandIn& entry : kStandIns) {
        for (const bool bold : {false, true}) {
            TQRFont stored;
            stored.Name = QString::fromLatin1(entry.face);
            stored.setSize(10);
            if (bold) stored.Style = fsBold;
            const QFontInfo info(deviceFontAt(stored, 96));
            if (info.family() == QLatin1String(entry.standIn) && info.bold() == bold) continue;
            found << QStringLiteral(
                         "font \"%1\"%2 resolves to \"%3\"%4, not to its stand-in \"%5\"")
                         .arg(stored.Name, bold ? QStringLiteral(" bold") : QString(),
                              info.family(), info.bold() ? QStringLiteral(" bold") : QString(),
                              QLatin1String(entry.standIn));
        }
    }
    if (found.isEmpty()) return {};
    found << QStringLiteral(
                 "fonts come from FONTCONFIG_FILE=%1; the stand-ins are those of the "
                 "packages fonts-liberation and fonts-dejavu-core "
                 "(tools/install-deps.sh)")
                 .arg(qEnvironmentVariable("FONTCONFIG_FILE", QStringLiteral("(not set)")));
    return found.join(QLatin1Char('\n'));
}

}  // namespace pinned_fonts

// In initTestCase: fails the whole program, naming every face that is not on its stand-in.
#define REQUIRE_PINNED_FONTS()                                      \
    do {                                                            \
        const QString fontProblems = pinned_fonts::problems();      \
        QVERIFY2(fontProblems.isEmpty(), qPrintable(fontProblems)); \
    } while (false)
