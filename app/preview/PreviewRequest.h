#pragma once

class TQuickRep;
class QWidget;

// Shows the modal print preview of a report and returns when it has closed, or at once,
// showing nothing, while the report is busy with an earlier generation. Failures are thrown
// as std::exception for the caller's error box.
void previewReportModal(TQuickRep& report, QWidget* activeWindow);
