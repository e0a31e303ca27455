#pragma once

#include <QByteArray>
#include <QDataStream>
#include <optional>

#include "report/PageRecording.h"

// One page's drawing as saved pages hold it: the op count (u32), then each op as a kind byte and
// its fields, big-endian. Counts and lengths come before what they count, so that the reader
// checks them against the page's limits and the bytes left before it takes anything.
//   1 pen         colour (4 x u16 RGBA), style u8, width f64, cosmetic u8, cap u8, join u8,
//                 miter limit f64, dash offset f64, dash count u8, dash runs (f64 each)
//   2 brush       colour, style u8
//   3 font        family (u32 length, UTF-16 units), pixel size i32, point size f64,
//                 weight u16, style u8, hinting u8, kerning u8, style strategy u16
//   4 transform   m11 m12 m21 m22 dx dy (f64)
//   5 background  mode u8, colour, style u8
//   6 hints       u8
//   7 rectangle, 8 ellipse   x y width height (f64)
//   9 line        x1 y1 x2 y2 (f64)
//   10 text       baseline x y (f64), text (u32 length, UTF-16 units)
namespace savedpagedrawing {

// The stream is set to big-endian doubles by the caller.
void write(QDataStream& out, const pagerecording::PageDrawing& drawing);

// The drawing these bytes hold, all of them; nothing when any part breaks a rule or a limit.
std::optional<pagerecording::PageDrawing> read(const QByteArray& bytes);

}  // namespace savedpagedrawing
