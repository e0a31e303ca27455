/*
 * Turns a stored colour number into a QColor; plain values hold red in their lowest byte.
 */
#include "report/QRTypes.h"

QColor toQColor(TColor color) {
    switch (color) {
        case clWindowText: return QColor(0, 0, 0);
        case clBtnFace: return QColor(240, 240, 240);
        default: break;
    }
    const auto value = static_cast<quint32>(color);
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}
