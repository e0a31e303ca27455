#pragma once

#include <vector>

#include "report/OutputPaper.h"
#include "report/PagePicture.h"

class TQRStandardPreview;

// The preview's PrintSetup, Print, SaveReport and LoadReport commands. Each acts on the open
// preview and throws std::runtime_error with the text for the standard error box on failure.
namespace PreviewCommands {

void printerSetup(TQRStandardPreview& preview);
void print(TQRStandardPreview& preview);
void save(TQRStandardPreview& preview);
void load(TQRStandardPreview& preview);

// Attaches the four commands to every later preview (setPreviewActions). UI thread.
void install();

// The paper a preview takes for loaded pages: the known paper their first page's size matches,
// upright or turned; otherwise that page's own size, lying as it is longer.
OutputPaper paperForLoadedPages(const std::vector<PagePicture>& pages);

}  // namespace PreviewCommands
