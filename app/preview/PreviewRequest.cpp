#include "preview/PreviewRequest.h"

// Placeholder until the preview window exists.
void previewReportModal(TQuickRep&, QWidget*) {}
