#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "preview/SavedPagesBudget.h"
#include "report/PagePicture.h"
#include "report/PaperSizes.h"

// The program's own file of saved pages (default extension "QRP"):
//   magic (8 bytes) | format version (u32) | body length (u64) | body | SHA-256 of the body
//   body: page count (u32), then per page: width px, height px (i32), dpi (f64) and the page's
//         drawing as the program's own primitives (SavedPageDrawing.h).
// Big-endian throughout. A file is read only when every part of it checks out and it stays
// within the budget of SavedPagesBudget.h.
namespace SavedPages {

// 1: Qt's own picture data; 2: the primitives, a page's settings written with each op.
constexpr quint32 kFormatVersion = 3;
constexpr int kMaxPagePx = 40000;  // per side: a sheet 4 m long at 254 dpi
constexpr double kMinDpi = 1;
constexpr double kMaxDpi = 10000;
// A page's width over height against the first page's, either way: every page is shown in the
// first page's frame, and text stretched too unevenly crashes Qt's glyph cache.
constexpr double kMaxShapeChange = 8;

// The whole file for these pages, or nothing (with a message) when a page cannot be stored.
std::optional<QByteArray> encode(const std::vector<PagePicture>& pages, QString* error);

// The file around a body: the header before it and its checksum after it.
QByteArray fileOf(QByteArrayView body);

// The pages in a file's bytes; nothing, with a message for the user, when anything is wrong.
// Asks for the metrics of the pages' fonts, so only where fonts may be used.
std::optional<std::vector<PagePicture>> decode(QByteArrayView data, QString* error);

// Writes atomically: the named file is replaced only once the new one is complete, so a failed
// save leaves an existing file as it was.
bool write(const QString& fileName, const std::vector<PagePicture>& pages, QString* error);

// Reads the file's own size and no more.
std::optional<std::vector<PagePicture>> read(const QString& fileName, QString* error);

// The known paper whose upright or turned size matches a loaded page's size (within 1 mm).
std::optional<PaperMatch> paperOfPage(const PagePicture& page);

}  // namespace SavedPages
