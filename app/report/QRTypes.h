#pragma once

#include <QColor>
#include <QtGlobal>

// Enumerations and colours shared by the layout records.

enum class TQRBandType {
    rbTitle, rbPageHeader, rbDetail, rbPageFooter, rbSummary, rbGroupHeader, rbGroupFooter,
    rbSubDetail, rbColumnHeader, rbOverlay, rbChild
};

enum class TQRShapeType {
    qrsRectangle, qrsCircle, qrsVertLine, qrsHorLine, qrsTopAndBottom, qrsRightAndLeft
};

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };

enum class TPenMode { pmCopy };

enum class TBrushStyle {
    bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross
};

// TFontStyle is a set: one bit per member.
enum TFontStyle : unsigned { fsBold = 1u << 0, fsItalic = 1u << 1, fsUnderline = 1u << 2,
                             fsStrikeOut = 1u << 3 };
using TFontStyles = unsigned;

enum class TPrinterOrientation { poPortrait, poLandscape };

// The position of each identifier from Letter (1) to ESheet (26) is its Windows paper-size code.
enum class TQRPaperSize {
    Default, Letter, LetterSmall, Tabloid, Ledger, Legal, Statement, Executive, A3, A4, A4Small,
    A5, B4, B5, Folio, Quarto, qr10X14, qr11X17, Note, Env9, Env10, Env11, Env12, Env14, CSheet,
    DSheet, ESheet, Custom
};

enum class TQRUnit { MM, Inches, Pixels, Characters, Native };

// TReportOption is a set: one bit per member.
enum TReportOption : unsigned { FirstPageHeader = 1u << 0, LastPageFooter = 1u << 1,
                                Compression = 1u << 2 };
using TReportOptions = unsigned;

enum class TQRBin {
    First, Upper, Lower, Middle, Manual, Envelope, EnvManual, Auto, Tractor, SmallFormat,
    LargeFormat, LargeCapacity, Cassette, Last
};

// Font character sets: Windows codes.
constexpr int ANSI_CHARSET = 0;
constexpr int DEFAULT_CHARSET = 1;

// A colour is an RGB value (0x00BBGGRR) or, with the top bit set, a desktop scheme colour.
using TColor = qint32;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindowText = static_cast<TColor>(0x80000008);
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);

// Scheme colours resolve to their standard-scheme values: no desktop scheme reaches the page.
QColor toQColor(TColor color);
