#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "preview/PreviewActions.h"
#include "report/OutputPaper.h"
#include "report/PagePicture.h"

class QLabel;
class QPushButton;
class QStatusBar;
class QToolBar;
class QToolButton;
class TQRPreview;
class TQRPrinter;
class TQuickRep;
enum class PreviewIcon;

// The print preview window over one printer object: a toolbar, the page view and a status
// bar. Pages reach it through the printer object's page-available notices. Made per preview
// request and freed when closed; closing it while its generation runs asks that generation to
// stop.
class TQRStandardPreview : public QDialog {
    Q_OBJECT
public:
    // printer: not null; shared with its generation worker, if one runs.
    explicit TQRStandardPreview(std::shared_ptr<TQRPrinter> printer, QWidget* parent = nullptr);
    ~TQRStandardPreview() override;

    // Printer setup, print, save and load: run by their buttons when set.
    PreviewActions actions;

    const std::shared_ptr<TQRPrinter>& printerObject() const { return printer_; }
    TQuickRep* report() const;
    TQRPreview* pageView() const { return view_; }

    int currentPage() const;
    QString progressText() const;  // first status panel
    QString pageLine() const;      // second status panel

    // Paging commands; a request outside the pages or for the page shown is ignored.
    void goToPage(int number);
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();

    // Zoom commands; each also presses its button.
    void zoomToFit();
    void zoomTo100();
    void zoomToWidth();

    // Replaces the pages with loaded ones on the given paper: a generation still running is
    // stopped and its pages dropped; page 1 is shown with the page line "Page 1 of N";
    // PrintSetup is disabled and Print enabled.
    void showLoadedPages(std::vector<PagePicture> pages, const OutputPaper& paper);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    QToolButton* addButton(QToolBar* bar, const char* name, const QString& hint, PreviewIcon icon);
    void runAction(const PreviewActions::Action& action);
    void pagesAvailable(int available, bool catchingUp);
    void loadPage(int number);
    void showPageLine();
    void letGoOfGeneration();

    std::shared_ptr<TQRPrinter> printer_;
    TQRPreview* view_ = nullptr;
    QToolButton* zoomFit_ = nullptr;
    QToolButton* zoom100_ = nullptr;
    QToolButton* zoomToWidth_ = nullptr;
    QToolButton* printSetup_ = nullptr;
    QToolButton* print_ = nullptr;
    QPushButton* exit_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* progressPanel_ = nullptr;
    QLabel* pagePanel_ = nullptr;
    int actionDepth_ = 0;
    bool closePending_ = false;
    bool errorShown_ = false;
};
