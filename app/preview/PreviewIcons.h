#pragma once

#include <QIcon>

// The small pictures of the preview's tool buttons, drawn here so that they look the same
// under every style.
enum class PreviewIcon {
    ZoomFit,
    Zoom100,
    ZoomToWidth,
    FirstPage,
    PreviousPage,
    NextPage,
    LastPage,
    PrinterSetup,
    Print,
    Save,
    Load
};

QIcon previewIcon(PreviewIcon which);
