/*
 * Drives a preview window from two sides: notices from the printer object load the page being
 * waited for, while clicks and keys ask for other pages, zooms or commands. Both page routes end
 * in loadPage. Commands run through runAction, whose depth counter makes done hold back a close
 * until the command returns. The printer object keeps a callback into the window, so closing and
 * destruction both go through letGoOfGeneration to clear it.
 */
#include "preview/TQRStandardPreview.h"

#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "platform/StandardErrorBox.h"
#include "preview/PagingRules.h"
#include "preview/PreviewIcons.h"
#include "preview/TQRPreview.h"
#include "preview/TQRPrinter.h"

namespace {
constexpr QSize kRestoredSize(652, 579);
}

TQRStandardPreview::TQRStandardPreview(std::shared_ptr<TQRPrinter> printer, QWidget* parent)
    : QDialog(parent), printer_(std::move(printer)) {
    setObjectName(QStringLiteral("QRStandardPreview"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    const QString title = printer_->title();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Print Preview") : title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(16, 16));
    layout->addWidget(bar);

    bar->addSeparator();
    zoomFit_ = addButton(bar, "ZoomFit", QStringLiteral("Zoom to fit"), PreviewIcon::ZoomFit);
    zoom100_ = addButton(bar, "Zoom100", QStringLiteral("100%"), PreviewIcon::Zoom100);
    zoomToWidth_ =
        addButton(bar, "ZoomToWidth", QStringLiteral("Zoom to width"), PreviewIcon::ZoomToWidth);
    auto* zoomGroup = new QButtonGroup(this);
    for (QToolButton* b : {zoomFit_, zoom100_, zoomToWidth_}) {
        b->setCheckable(true);
        zoomGroup->addButton(b);
    }
    zoomGroup->setExclusive(true);
    // Only presses the button; the view itself is told by zoomToWidth when a notice brings in the
    // first page.
    zoomToWidth_->setChecked(true);
    connect(zoomFit_, &QToolButton::clicked, this, &TQRStandardPreview::zoomToFit);
    connect(zoom100_, &QToolButton::clicked, this, &TQRStandardPreview::zoomTo100);
    connect(zoomToWidth_, &QToolButton::clicked, this, &TQRStandardPreview::zoomToWidth);

    bar->addSeparator();
    connect(addButton(bar, "FirstPage", QStringLiteral("First page"), PreviewIcon::FirstPage),
            &QToolButton::clicked, this, &TQRStandardPreview::firstPage);
    connect(
        addButton(bar, "PreviousPage", QStringLiteral("Previous page"), PreviewIcon::PreviousPage),
        &QToolButton::clicked, this, &TQRStandardPreview::previousPage);
    connect(addButton(bar, "ToolButton2", QStringLiteral("Next page"), PreviewIcon::NextPage),
            &QToolButton::clicked, this, &TQRStandardPreview::nextPage);
    connect(addButton(bar, "LastPage", QStringLiteral("Last page"), PreviewIcon::LastPage),
            &QToolButton::clicked, this, &TQRStandardPreview::lastPage);

    bar->addSeparator();
    printSetup_ =
        addButton(bar, "PrintSetup", QStringLiteral("Printer setup"), PreviewIcon::PrinterSetup);
    print_ = addButton(bar, "Print", QStringLiteral("Print"), PreviewIcon::Print);
    // Both stay off until pagesAvailable sees the Finished status; showLoadedPages later enables
    // print_ alone.
    printSetup_->setEnabled(false);
    print_->setEnabled(false);
    // The lambdas read actions at the click, not now, so the owner can fill it in after
    // construction.
    connect(printSetup_, &QToolButton::clicked, this, [this] { runAction(actions.printerSetup); });
    connect(print_, &QToolButton::clicked, this, [this] { runAction(actions.print); });

    bar->addSeparator();
    connect(addButton(bar, "SaveReport", QStringLiteral("Save Report"), PreviewIcon::Save),
            &QToolButton::clicked, this, [this] { runAction(actions.save); });
    connect(addButton(bar, "LoadReport", QStringLiteral("Load Report"), PreviewIcon::Load),
            &QToolButton::clicked, this, [this] { runAction(actions.load); });

    bar->addSeparator();
    exit_ = new QPushButton(QStringLiteral("&Close"), bar);
    exit_->setObjectName(QStringLiteral("ExitButton"));
    exit_->setFixedSize(40, 22);
    exit_->setAutoDefault(false);
    exit_->setDefault(false);
    bar->addWidget(exit_);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);

    view_ = new TQRPreview(this);
    // Resolution and paper go in before any page, because the catch-up call at the end of the
    // constructor may already zoom and load one.
    view_->setResolution(printer_->resolution());
    view_->setPaper(printer_->outputPaper().width(), printer_->outputPaper().length());
    layout->addWidget(view_, 1);

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("StatusBar"));
    progressPanel_ = new QLabel(QStringLiteral("0%"), statusBar_);
    progressPanel_->setObjectName(QStringLiteral("ProgressPanel"));
    progressPanel_->setFixedWidth(40);
    progressPanel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pagePanel_ = new QLabel(QStringLiteral("Page"), statusBar_);
    pagePanel_->setObjectName(QStringLiteral("PagePanel"));
    statusBar_->addWidget(progressPanel_);
    statusBar_->addWidget(pagePanel_, 1);
    layout->addWidget(statusBar_);

    // Restored: 652 x 579, centred on the screen; opened maximised.
    resize(kRestoredSize);
    // On a 1920 x 1080 screen at the origin, center() is (959, 539), so the corner lands at (633,
    // 250). This is set before the maximised state, to become the geometry restored later.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() -
             QPoint(kRestoredSize.width() / 2, kRestoredSize.height() / 2));
    setWindowState(windowState() | Qt::WindowMaximized);

    qApp->installEventFilter(this);

    printer_->onPagesAvailable = [this](int available) { pagesAvailable(available, false); };
    // Notices that fell due before this window existed.
    if (printer_->pagesAvailable() > 0 || printer_->status() == TQRPrinterStatus::Finished)
        pagesAvailable(printer_->pagesAvailable(), true);
}

TQRStandardPreview::~TQRStandardPreview() {
    qApp->removeEventFilter(this);
    letGoOfGeneration();
}

QToolButton* TQRStandardPreview::addButton(QToolBar* bar, const char* name, const QString& hint,
                                           PreviewIcon icon) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setIcon(previewIcon(icon));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(button);
    return button;
}

TQuickRep* TQRStandardPreview::report() const { return printer_->report(); }

int TQRStandardPreview::currentPage() const { return view_->pageNumber(); }

QString TQRStandardPreview::progressText() const { return progressPanel_->text(); }

QString TQRStandardPreview::pageLine() const { return pagePanel_->text(); }

void TQRStandardPreview::showPageLine() {
    pagePanel_->setText(
        QStringLiteral("Page %1 of %2").arg(view_->pageNumber()).arg(printer_->pageCount()));
}

// Skips the check that goToPage makes. When the printer object has no such page, the view keeps
// what it shows.
void TQRStandardPreview::loadPage(int number) {
    if (const auto page = printer_->page(number)) view_->showPage(number, *page);
}

// The page line is rewritten even for a refused request, since the page count may have grown
// meanwhile. The commands below rely on the check here: previousPage on page 1 simply asks for
// page 0.
void TQRStandardPreview::goToPage(int number) {
    if (paging::accepted(number, printer_->pageCount(), view_->pageNumber(), view_->isPageLoaded()))
        loadPage(number);
    showPageLine();
}

void TQRStandardPreview::firstPage() { goToPage(1); }
void TQRStandardPreview::previousPage() { goToPage(view_->pageNumber() - 1); }
void TQRStandardPreview::nextPage() { goToPage(view_->pageNumber() + 1); }
void TQRStandardPreview::lastPage() { goToPage(printer_->pageCount()); }

void TQRStandardPreview::zoomToFit() {
    zoomFit_->setChecked(true);
    view_->zoomToFit();
}

void TQRStandardPreview::zoomTo100() {
    zoom100_->setChecked(true);
    view_->zoomTo100();
}

void TQRStandardPreview::zoomToWidth() {
    zoomToWidth_->setChecked(true);
    view_->zoomToWidth();
}

// A notice must match the wanted page exactly, while catching up accepts a count that has already
// passed it: with page 1 wanted and 5 pages ready, 5 >= 1 loads it where 5 == 1 would not.
void TQRStandardPreview::pagesAvailable(int available, bool catchingUp) {
    // Loaded pages took the place of the generation; its late notices change nothing.
    if (printer_->pagesLoaded()) return;
    try {
        const int current = view_->pageNumber();
        const bool due = catchingUp ? available >= current : available == current;
        if (due && !view_->isPageLoaded()) {
            // Reached only while the view has no page, so a zoom chosen with a page on show is not
            // overridden here.
            zoomToWidth();
            loadPage(current);
        }
        showPageLine();
        if (printer_->status() == TQRPrinterStatus::Finished) {
            printSetup_->setEnabled(true);
            print_->setEnabled(true);
            const QString error = printer_->error();
            if (!error.isEmpty() && !errorShown_) {
                // Set before the timer is queued, so that another notice after Finished queues no
                // second box. The timer is tied to this window and does not fire once it is gone.
                errorShown_ = true;
                // Not from inside the notice: the box runs a loop of its own.
                QTimer::singleShot(0, this,
                                   [this, error] { StandardErrorBox::showError(error, this); });
            }
        }
    } catch (const std::exception& e) {
        StandardErrorBox::showError(QString::fromUtf8(e.what()), this);
    }
}

void TQRStandardPreview::showLoadedPages(std::vector<PagePicture> pages, const OutputPaper& paper) {
    printer_->loadPages(std::move(pages), paper);
    view_->clearPage(1);
    view_->setPaper(paper.width(), paper.length());
    // Called directly, so that the new page 1 replaces an old page 1 without depending on
    // goToPage's check.
    loadPage(1);
    showPageLine();
    printSetup_->setEnabled(false);
    print_->setEnabled(true);
}

// The depth falls only after both catches, so the close test is reached whatever the action
// throws, and an error box still counts as part of the command. It is a counter because an action
// that runs an event loop can let another button start a second one; only the outermost carries
// out the delayed close.
void TQRStandardPreview::runAction(const PreviewActions::Action& action) {
    if (!action) return;
    // A close asked for meanwhile (a print lets pending input through) waits for the end.
    ++actionDepth_;
    try {
        action(*this);
    } catch (const std::exception& e) {
        StandardErrorBox::showError(QString::fromUtf8(e.what()), this);
    } catch (...) {
        StandardErrorBox::showError(QStringLiteral("The command failed"), this);
    }
    --actionDepth_;
    if (actionDepth_ == 0 && closePending_) {
        closePending_ = false;
        reject();
    }
}

bool TQRStandardPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    // The cast passes over receivers that are not widgets, and comparing window() leaves alone the
    // keys of dialogs opened above the preview.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Keypad keys carry KeypadModifier, so it is masked out and Ctrl with the keypad's Page Up
    // still goes to the first page. Ctrl+Shift is not Ctrl alone and moves by one page.
    const bool ctrlAlone = (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
    switch (key->key()) {
        case Qt::Key_Escape:
            reject();
            return true;
        case Qt::Key_PageUp:
            ctrlAlone ? firstPage() : previousPage();
            return true;
        case Qt::Key_PageDown:
            ctrlAlone ? lastPage() : nextPage();
            return true;
        case Qt::Key_Home:
            firstPage();
            return true;
        case Qt::Key_End:
            lastPage();
            return true;
        default:
            return false;
    }
}

// Escape, the Close button and the title bar arrive here through reject. While a command runs,
// only the wish to close is kept; the result code is dropped, as the delayed close uses reject.
void TQRStandardPreview::done(int result) {
    if (actionDepth_ > 0) {
        closePending_ = true;
        return;
    }
    letGoOfGeneration();
    QDialog::done(result);
}

void TQRStandardPreview::letGoOfGeneration() {
    // Cleared first because the callback holds a bare pointer to this window. Each step here must
    // bear repeating, since done and the destructor both call this.
    printer_->onPagesAvailable = nullptr;
    // The worker sees the request once the page is laid out and then discards the pages;
    // otherwise this window's owner lets go of them now.
    if (printer_->generating()) printer_->requestStop();
    printer_->releasePrinter();
}
