/*
 * Looks up papers in one fixed table, either from a named size to its portrait dimensions or from
 * measured dimensions back to a name and an orientation. Both searches run in table order and stop
 * at the first hit, so the order of the rows decides between papers of equal size.
 */
#include "report/PaperSizes.h"

#include <array>
#include <cmath>
#include <utility>

namespace {

// Millimetres, portrait, times 10.
constexpr std::array<std::pair<TQRPaperSize, PaperDimensions>, 26> kPapers{{
    {TQRPaperSize::Letter, {2159, 2794}},     {TQRPaperSize::LetterSmall, {2159, 2794}},
    {TQRPaperSize::Tabloid, {2794, 4318}},    {TQRPaperSize::Ledger, {2794, 4318}},
    {TQRPaperSize::Legal, {2159, 3556}},      {TQRPaperSize::Statement, {1397, 2159}},
    {TQRPaperSize::Executive, {1842, 2667}},  {TQRPaperSize::A3, {2970, 4200}},
    {TQRPaperSize::A4, {2100, 2970}},         {TQRPaperSize::A4Small, {2100, 2970}},
    {TQRPaperSize::A5, {1480, 2100}},         {TQRPaperSize::B4, {2500, 3540}},
    {TQRPaperSize::B5, {1820, 2570}},         {TQRPaperSize::Folio, {2159, 3302}},
    {TQRPaperSize::Quarto, {2150, 2750}},     {TQRPaperSize::qr10X14, {2540, 3556}},
    {TQRPaperSize::qr11X17, {2794, 4318}},    {TQRPaperSize::Note, {2159, 2794}},
    {TQRPaperSize::Env9, {984, 2254}},        {TQRPaperSize::Env10, {1048, 2413}},
    {TQRPaperSize::Env11, {1143, 2635}},      {TQRPaperSize::Env12, {1207, 2794}},
    {TQRPaperSize::Env14, {1270, 2921}},      {TQRPaperSize::CSheet, {4318, 5588}},
    {TQRPaperSize::DSheet, {5588, 8636}},     {TQRPaperSize::ESheet, {8636, 11176}},
}};

}  // namespace

std::optional<PaperDimensions> paperDimensions(TQRPaperSize paper) {
    for (const auto& [size, dims] : kPapers)
        if (size == paper) return dims;
    return std::nullopt;
}

// Both sides must lie within the tolerance, limits included. For 2970 by 2100 with a tolerance of
// 5, the A4 row fails upright but fits turned, giving A4 landscape. A size of 2159 by 2794 gives
// Letter, as its row comes before LetterSmall and Note.
std::optional<PaperMatch> matchPaper(double widthTenths, double lengthTenths, double tolerance) {
    for (const auto& [size, dims] : kPapers) {
        if (std::abs(dims.width - widthTenths) <= tolerance &&
            std::abs(dims.length - lengthTenths) <= tolerance)
            return PaperMatch{size, TPrinterOrientation::poPortrait};
        if (std::abs(dims.length - widthTenths) <= tolerance &&
            std::abs(dims.width - lengthTenths) <= tolerance)
            return PaperMatch{size, TPrinterOrientation::poLandscape};
    }
    return std::nullopt;
}
