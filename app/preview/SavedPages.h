#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "report/PagePicture.h"
#include "report/PaperSizes.h"

// The program's own file of saved pages (default extension "QRP"):
//   magic (8 bytes) | format version (u32) | body length (u64) | body | SHA-256 of the body
//   body: page count (u32), then per page: width px, height px (i32), dpi (f64),
//         drawing length (u32) and the page's drawing as the program's own primitives
//         (SavedPageDrawing.h), never a QPicture's own data: Qt's picture player trusts the
//         counts in what it replays.
// Big-endian throughout. A file is read only when every part of it checks out.
namespace SavedPages {

constexpr quint32 kFormatVersion = 2;
constexpr int kMaxPages = 10000;
constexpr int kMaxPagePx = 40000;  // per side: a sheet 4 m long at 254 dpi
constexpr double kMinDpi = 1;
constexpr double kMaxDpi = 10000;
constexpr qint64 kMaxPictureBytes = 64 << 20;  // one page's drawing
constexpr qint64 kMaxFileBytes = 512 << 20;    // the whole file
// A page's width over height against the first page's, either way: every page is shown in the
// first page's frame, and text stretched too unevenly crashes Qt's glyph cache.
constexpr double kMaxShapeChange = 8;

// The whole file for these pages, or nothing (with a message) when a page cannot be stored,
// among them a page holding a drawing that the primitives cannot express.
std::optional<QByteArray> encode(const std::vector<PagePicture>& pages, QString* error);

// The pages in a file's bytes; nothing, with a message for the user, when anything is wrong.
std::optional<std::vector<PagePicture>> decode(const QByteArray& data, QString* error);

// Writes atomically: the named file is replaced only once the new one is complete, so a failed
// save leaves an existing file as it was.
bool write(const QString& fileName, const std::vector<PagePicture>& pages, QString* error);

std::optional<std::vector<PagePicture>> read(const QString& fileName, QString* error);

// The known paper whose upright or turned size matches a loaded page's size (within 1 mm).
std::optional<PaperMatch> paperOfPage(const PagePicture& page);

}  // namespace SavedPages
