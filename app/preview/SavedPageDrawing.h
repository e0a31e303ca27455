#pragma once

#include <QByteArray>
#include <QSize>
#include <optional>
#include <variant>

#include "preview/BigEndianBytes.h"
#include "preview/SavedPagesBudget.h"
#include "report/PageDrawing.h"

// One page's drawing as saved pages hold it, big-endian. Every count comes before what it
// counts, so that the reader checks it against the budget and the bytes left before it takes
// anything:
//   op count u32
//   pens u16, each: colour (4 x u16 RGBA), style u8, width f64, cosmetic u8, cap u8, join u8,
//                   miter limit f64, dash offset f64, dash count u8, dash runs (f64 each)
//   brushes u16, each: colour, style u8
//   fonts u16, each: family (u16 length, UTF-16 units), pixel size u16, weight u16, style u8,
//                    hinting u8, kerning u8, style strategy u16
//   transforms u16, each: m11 m22 dx dy (f64)
//   backgrounds u16, each: mode u8, colour, style u8
//   ops, each a kind byte and its fields:
//     1 pen, 2 brush, 3 font, 4 transform, 5 background   row u16
//     6 hints                                              u8
//     7 rectangle, 8 ellipse                               x y width height (f32)
//     9 line                                               x1 y1 x2 y2 (f32)
//     10 text                                              baseline x y (f32), length u16, units
// A primitive comes after the settings it is drawn with: a pen for all, a brush for rectangles
// and ellipses, a font for texts.
namespace savedpagedrawing {

void write(BigEndianWriter& out, const pagedrawing::PageDrawing& drawing);

// Why a page was not read: what it holds beyond the budget, or, without that, damage.
struct Refusal {
    std::optional<SavedPages::Excess> excess;
};

// The drawing of a page of this size at the reader's position, counted into the budget; the
// reader is left after it.
std::variant<pagedrawing::PageDrawing, Refusal> read(BigEndianReader& in, QSize sizePx,
                                                     SavedPages::Budget& budget);

}  // namespace savedpagedrawing
