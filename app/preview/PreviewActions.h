#pragma once

#include <functional>

class TQRStandardPreview;

// The preview's commands that act beyond viewing: printer setup, print, save and load. Each
// gets the open preview, which gives the report, the printer object and its pages. A
// std::exception thrown from one is shown in the standard error box; the preview stays open.
struct PreviewActions {
    using Action = std::function<void(TQRStandardPreview&)>;
    Action printerSetup;
    Action print;
    Action save;
    Action load;
};

// The actions every later preview request attaches to its window. UI thread.
void setPreviewActions(PreviewActions actions);
const PreviewActions& previewActions();
