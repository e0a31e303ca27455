#pragma once

#include <QIcon>

// The program's window icon, the picture of layouts/PrelarioTorvi.png (the file installed for
// the desktop entry), built from pixels compiled in: reading the PNG at start-up would load
// Qt's image-format plugins before the main window shows.
QIcon programWindowIcon();
