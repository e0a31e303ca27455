#pragma once

#include <variant>

#include "report/TQRLabel.h"
#include "report/TQRShape.h"

// One printable item of a band or of a report, held by value in stored order.
using TQRItem = std::variant<TQRLabel, TQRShape>;

inline const QString& itemName(const TQRItem& item) {
    return std::visit([](const auto& i) -> const QString& { return i.Name; }, item);
}
inline const TQRItemSize& itemSize(const TQRItem& item) {
    return std::visit([](const auto& i) -> const TQRItemSize& { return i.Size; }, item);
}
