/*
 * Holds one process-wide set of preview actions, empty until set; each call to the setter replaces
 * all four.
 */
#include "preview/PreviewActions.h"

#include <utility>

namespace {
PreviewActions& installed() {
    static PreviewActions actions;
    return actions;
}
}  // namespace

void setPreviewActions(PreviewActions actions) { installed() = std::move(actions); }

const PreviewActions& previewActions() { return installed(); }
