#pragma once

// An item's box in tenths of a millimetre, from its container's top-left corner.
// Stored order of Size.Values: Height, Left, Top, Width.
struct TQRItemSize {
    double Height = 0;
    double Left = 0;
    double Top = 0;
    double Width = 0;
};

// The same box in design pixels at 96 per inch.
struct TQRDesignBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};
