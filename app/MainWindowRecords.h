#pragma once

#include <QString>
#include <memory>
#include <variant>
#include <vector>

#include "report/QRTypes.h"
#include "report/TQRFont.h"
#include "report/TQRItemSize.h"
#include "report/TQuickRep.h"

// The main window's own records as its stored description holds them: the window's
// properties and its children in stored order. Plain values; the window turns them into
// widgets. Boxes are in screen pixels.

// TBorderIcons is a set: one bit per member.
enum TBorderIcon : unsigned { biSystemMenu = 1u << 0, biMinimize = 1u << 1, biMaximize = 1u << 2 };
using TBorderIcons = unsigned;

enum class TFormBorderStyle { bsSizeable, bsSingle };

enum class TPosition { poDesigned, poDesktopCenter };

struct TFormRecord {
    QString Name;
    QString File;  // the description file it was read from
    int Left = 0;
    int Top = 0;
    TBorderIcons BorderIcons = biSystemMenu | biMinimize | biMaximize;
    TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
    QString Caption;
    int ClientHeight = 0;
    int ClientWidth = 0;
    TColor Color = clBtnFace;
    TQRFont Font;
    bool OldCreateOrder = false;
    TPosition Position = TPosition::poDesigned;
    bool Scaled = true;
    bool Visible = false;
    int PixelsPerInch = 96;
    int TextHeight = 13;
};

struct TBitBtnRecord {
    QString Name;
    TQRDesignBounds Bounds;
    QString Caption;
    int TabOrder = 0;
    QString OnClick;  // the name of the window's handler
};

// A group box holds exactly one report; the report moves to the window that builds it.
struct TGroupBoxRecord {
    QString Name;
    TQRDesignBounds Bounds;
    QString Caption;
    int TabOrder = 0;
    bool Visible = true;
    std::unique_ptr<TQuickRep> Report;
};

using TControlRecord = std::variant<TBitBtnRecord, TGroupBoxRecord>;

struct MainWindowDescription {
    TFormRecord Form;
    std::vector<TControlRecord> Controls;  // stored order: build order and stacking
};
