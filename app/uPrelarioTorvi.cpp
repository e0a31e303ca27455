/*
 * Builds the main window from a stored description and runs its preview commands. The constructor
 * reads the description, applies the form's look, creates the buttons and group boxes in stored
 * order, then sets the tab order and shows the window if the form is visible. Each group box
 * record brings a report, which passes into the window's ownership, and a button click leads
 * through the handler table to runCommand with one of those reports. The event overrides look
 * after the first placement, the fixed size and the arrow keys.
 */
#include "uPrelarioTorvi.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>

#include "DefaultCursorOnExit.h"
#include "DescriptionReadError.h"
#include "DesktopCentre.h"
#include "StartupFailure.h"
#include "platform/ScreenCursor.h"
#include "platform/StandardErrorBox.h"
#include "preview/PreviewGeneration.h"
#include "preview/PreviewRequest.h"

TfrmPrelarioTorvi* frmPrelarioTorvi = nullptr;

namespace {

using Handler = void (TfrmPrelarioTorvi::*)(QObject*);

// Maps the OnClick names of the description to methods. members() passes the same keys to the
// builder, and addButton looks a name up with at(), which throws for a name not listed here.
const std::map<QString, Handler>& handlers() {
    static const std::map<QString, Handler> table{
        {QStringLiteral("BitBtn1Click"), &TfrmPrelarioTorvi::BitBtn1Click},
        {QStringLiteral("BitBtn2Click"), &TfrmPrelarioTorvi::BitBtn2Click},
        {QStringLiteral("BitBtn3Click"), &TfrmPrelarioTorvi::BitBtn3Click}};
    return table;
}

// Scheme colours follow the desktop's palette; plain colours are taken as they are.
QColor colorOf(TColor color, const QPalette& palette) {
    switch (color) {
        case clBtnFace:
            return palette.color(QPalette::Button);
        case clWindowText:
            return palette.color(QPalette::WindowText);
        default:
            return toQColor(color);
    }
}

QFont fontOf(const TQRFont& stored) {
    QFont font;
    // Where the stored face is missing, a sans face of the same character height stands in.
    // The first installed face is named alone: a missing first name would send every font
    // lookup through fontconfig's substitution before the stand-ins were tried.
    const QStringList faces{stored.Name, QStringLiteral("DejaVu Sans"),
                            QStringLiteral("Liberation Sans")};
    const QStringList installed = QFontDatabase::families();
    const auto face = std::find_if(faces.begin(), faces.end(), [&installed](const QString& f) {
        return installed.contains(f, Qt::CaseInsensitive);
    });
    if (face != faces.end())
        font.setFamily(*face);
    else
        font.setFamilies(faces);
    // The stored height is negative and Qt wants a positive pixel size: -11 becomes 11.
    font.setPixelSize(-stored.height());
    font.setBold(stored.bold());
    font.setItalic((stored.Style & fsItalic) != 0);
    font.setUnderline((stored.Style & fsUnderline) != 0);
    font.setStrikeOut((stored.Style & fsStrikeOut) != 0);
    return font;
}

Qt::WindowFlags flagsOf(TBorderIcons icons) {
    // CustomizeWindowHint switches off Qt's default title bar buttons, so the window asks just for
    // those added here.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // Without the system menu there is neither a close box nor a minimise or maximise box.
    if (icons & biSystemMenu) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (icons & biMinimize) flags |= Qt::WindowMinimizeButtonHint;
        if (icons & biMaximize) flags |= Qt::WindowMaximizeButtonHint;
    }
    return flags;
}

// Reading and building can each fail, and both end in a DescriptionReadError thrown before the
// constructor has created a control. The result is moved out because its group box records own
// their reports.
MainWindowDescription readDescription(const DescriptionReader& reader, const QString& fileName) {
    auto stored = reader.readFile(fileName);
    if (!stored.ok()) throw DescriptionReadError(stored.error);
    auto built = buildMainWindow(*stored.value, TfrmPrelarioTorvi::members());
    if (!built.ok()) throw DescriptionReadError(built.error);
    return std::move(*built.value);
}

}  // namespace

TfrmPrelarioTorvi::TfrmPrelarioTorvi(const DescriptionReader& reader, const QString& fileName,
                                     QWidget* parent)
    : QWidget(parent), previewRequest_(&previewReportModal) {
    MainWindowDescription description = readDescription(reader, fileName);
    applyForm(description.Form);
    // Stored order decides stacking and lookup, TabOrder decides the focus chain, so the numbers
    // are gathered here and sorted once the controls exist. Both add functions push their widget
    // onto controls_ last, which makes back() the one just added.
    std::vector<std::pair<int, QWidget*>> orders;
    for (TControlRecord& control : description.Controls) {
        if (auto* button = std::get_if<TBitBtnRecord>(&control)) {
            addButton(*button);
            orders.emplace_back(button->TabOrder, controls_.back());
        } else {
            auto& box = std::get<TGroupBoxRecord>(control);
            addGroupBox(box);
            orders.emplace_back(box.TabOrder, controls_.back());
        }
    }
    setUpTabOrder(std::move(orders));
    // Showing comes last, when the controls, the tab order and the first focus are in place.
    if (description.Form.Visible) showAtStart(description.Form);
}

TfrmPrelarioTorvi::~TfrmPrelarioTorvi() {
    // A generation that a closed preview left running still reads its report: the reports go
    // only after every worker has ended. Each was asked to stop when its preview closed.
    PreviewGeneration::waitUntilIdle();
}

const MainWindowMembers& TfrmPrelarioTorvi::members() {
    // The button, group box and report names must match the keys of the slot maps in addButton and
    // addGroupBox, where at() throws on a name it lacks. The handler names are taken from the
    // handler table, so those two cannot drift apart.
    static const MainWindowMembers names{
        QStringLiteral("TfrmPrelarioTorvi"),
        QStringLiteral("frmPrelarioTorvi"),
        {QStringLiteral("BitBtn1"), QStringLiteral("BitBtn2"), QStringLiteral("BitBtn3")},
        {QStringLiteral("GroupBox1"), QStringLiteral("GroupBox2"), QStringLiteral("GroupBox3")},
        {QStringLiteral("qPrescricaoMedica"), QStringLiteral("QuickRep6"),
         QStringLiteral("QuickRep1")},
        [] {
            QStringList list;
            for (const auto& [name, handler] : handlers()) list << name;
            return list;
        }()};
    return names;
}

void TfrmPrelarioTorvi::applyForm(const TFormRecord& form) {
    setObjectName(form.Name);
    setWindowTitle(form.Caption);
    // Changing window flags hides a window already on screen, so this has to come before show().
    setWindowFlags(flagsOf(form.BorderIcons));
    QPalette colors = palette();
    colors.setColor(QPalette::Window, colorOf(form.Color, colors));
    // Looked up before WindowText is overwritten below, so a scheme colour still resolves to the
    // desktop's own text colour.
    const QColor text = colorOf(form.Font.Color, colors);
    colors.setColor(QPalette::WindowText, text);
    colors.setColor(QPalette::ButtonText, text);
    setPalette(colors);
    setFont(fontOf(form.Font));
    // fixSize() reads clientSize_, so it is set before the border style is acted on.
    clientSize_ = QSize(form.ClientWidth, form.ClientHeight);
    fixedSize_ = form.BorderStyle == TFormBorderStyle::bsSingle;
    if (fixedSize_)
        fixSize();
    else
        resize(clientSize_);
    // For a visible form with poDesktopCenter this position is replaced in showAtStart.
    move(form.Left, form.Top);
}

void TfrmPrelarioTorvi::addButton(const TBitBtnRecord& record) {
    // Pointers to members let the stored name choose which field receives the button.
    static const std::map<QString, TBitBtn * TfrmPrelarioTorvi::*> buttonSlots{
        {QStringLiteral("BitBtn1"), &TfrmPrelarioTorvi::BitBtn1},
        {QStringLiteral("BitBtn2"), &TfrmPrelarioTorvi::BitBtn2},
        {QStringLiteral("BitBtn3"), &TfrmPrelarioTorvi::BitBtn3}};
    auto* button = new TBitBtn(record.Caption, this);
    button->setObjectName(record.Name);
    button->setGeometry(record.Bounds.Left, record.Bounds.Top, record.Bounds.Width,
                        record.Bounds.Height);
    button->setAutoDefault(false);
    // A later child lies above an earlier one where they overlap.
    button->raise();
    const Handler handler = handlers().at(record.OnClick);
    // The button is passed on as the sender argument. With this as context, Qt drops the
    // connection when the window is destroyed.
    connect(button, &QAbstractButton::clicked, this,
            [this, button, handler] { (this->*handler)(button); });
    this->*buttonSlots.at(record.Name) = button;
    controls_.push_back(button);
}

void TfrmPrelarioTorvi::addGroupBox(TGroupBoxRecord& record) {
    static const std::map<QString, QGroupBox * TfrmPrelarioTorvi::*> boxSlots{
        {QStringLiteral("GroupBox1"), &TfrmPrelarioTorvi::GroupBox1},
        {QStringLiteral("GroupBox2"), &TfrmPrelarioTorvi::GroupBox2},
        {QStringLiteral("GroupBox3"), &TfrmPrelarioTorvi::GroupBox3}};
    static const std::map<QString, std::unique_ptr<TQuickRep> TfrmPrelarioTorvi::*> reportSlots{
        {QStringLiteral("qPrescricaoMedica"), &TfrmPrelarioTorvi::qPrescricaoMedica},
        {QStringLiteral("QuickRep6"), &TfrmPrelarioTorvi::QuickRep6},
        {QStringLiteral("QuickRep1"), &TfrmPrelarioTorvi::QuickRep1}};
    auto* box = new QGroupBox(record.Caption, this);
    box->setObjectName(record.Name);
    box->setGeometry(record.Bounds.Left, record.Bounds.Top, record.Bounds.Width,
                     record.Bounds.Height);
    // Not a tab stop, but the arrow keys may still bring the focus to it.
    box->setFocusPolicy(Qt::ClickFocus);
    // Sets the box's own hidden flag, which setUpTabOrder and moveFocus test later.
    box->setVisible(record.Visible);
    box->raise();
    this->*boxSlots.at(record.Name) = box;
    // The key has to be taken before the next statement empties record.Report. The report's
    // address stays the same when its ownership moves, so the key remains valid.
    holders_[record.Report.get()] = box;
    // The name is still readable here: std::move by itself moves nothing, and the pointer is
    // emptied only by the assignment.
    this->*reportSlots.at(record.Report->Name) = std::move(record.Report);
    controls_.push_back(box);
}

void TfrmPrelarioTorvi::setUpTabOrder(std::vector<std::pair<int, QWidget*>> orders) {
    std::sort(orders.begin(), orders.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [order, widget] : orders) tabOrdered_.push_back(widget);
    // Each call places the second widget after the first, so the chain must be built from the
    // front: A to B, then B to C.
    for (std::size_t i = 1; i < tabOrdered_.size(); ++i)
        setTabOrder(tabOrdered_[i - 1], tabOrdered_[i]);
    // The first tab stop takes the focus when the window is first activated.
    for (QWidget* widget : tabOrdered_)
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->isHidden() && widget->isEnabled()) {
            // Group boxes are passed over, as ClickFocus has no tab bit. The test uses isHidden()
            // because isVisible() is still false for children of a window not yet shown.
            widget->setFocus(Qt::OtherFocusReason);
            break;
        }
}

void TfrmPrelarioTorvi::showAtStart(const TFormRecord& form) {
    if (form.Position == TPosition::poDesktopCenter && QGuiApplication::primaryScreen()) {
        // With the native window made, the platform can tell the frame where it knows it
        // before the window is mapped; elsewhere the frame counts as nothing until the window
        // manager reports it, and the first placement is then put right once (event()).
        winId();
        centreOnDesktop();
        // Remembers the frame size the placement was worked out with. If it was 600 by 400 and the
        // window manager later reports 608 by 430, event() sees the difference and centres again.
        centringFrame_ = frameGeometry().size();
    }
    show();
}

void TfrmPrelarioTorvi::centreOnDesktop() {
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens << screen->geometry();
    // For a window, move() positions the outer frame, so the frame's size is what gets centred,
    // not the client area's.
    move(desktopcentre::position(screens, QGuiApplication::primaryScreen()->geometry(),
                                 frameGeometry().size()));
}

bool TfrmPrelarioTorvi::event(QEvent* event) {
    // Active only while centringFrame_ holds a size. The event is passed on to QWidget in either
    // case.
    if (centringFrame_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                           event->type() == QEvent::WindowActivate)) {
        if (frameGeometry().size() != *centringFrame_ && QGuiApplication::primaryScreen()) {
            // Cleared before moving, because the move can send another Move event into this
            // method; with the size gone, the correction happens once and a user's later moves are
            // left alone.
            centringFrame_.reset();
            centreOnDesktop();
        } else if (event->type() == QEvent::WindowActivate) {
            centringFrame_.reset();  // the frame was known from the start
        }
    }
    return QWidget::event(event);
}

// Sets minimum and maximum to the same size, which is why changeEvent must lift both.
void TfrmPrelarioTorvi::fixSize() { setFixedSize(clientSize_); }

void TfrmPrelarioTorvi::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && fixedSize_) {
        // A launch request may maximise the window although the user cannot: the fixed size
        // then gives way, and comes back when the window is restored.
        if (windowState() & Qt::WindowMaximized) {
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else if (!(windowState() & Qt::WindowMinimized)) {
            // Reached when the window is neither maximised nor minimised. Minimising leaves the
            // current limits alone, so a maximised window keeps its freedom while it is an icon.
            fixSize();
        }
    }
    QWidget::changeEvent(event);
}

void TfrmPrelarioTorvi::keyPressEvent(QKeyEvent* event) {
    // Shift and the keypad modifier are not in the mask, so Shift+Right moves the focus just as
    // Right does.
    const auto held =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == Qt::NoModifier) {
        switch (event->key()) {
            case Qt::Key_Right:
            case Qt::Key_Down:
                moveFocus(true);
                // Returning without the base call leaves the event accepted, so it does not travel
                // on to a parent.
                return;
            case Qt::Key_Left:
            case Qt::Key_Up:
                moveFocus(false);
                return;
            default:
                break;
        }
    }
    QWidget::keyPressEvent(event);
}

void TfrmPrelarioTorvi::moveFocus(bool forward) {
    // Every child that can take the focus, tab stop or not, in tab order and cyclically.
    std::vector<QWidget*> candidates;
    for (QWidget* widget : tabOrdered_)
        if (!widget->isHidden() && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus)
            candidates.push_back(widget);
    if (candidates.empty()) return;
    const auto n = static_cast<std::ptrdiff_t>(candidates.size());
    // focusWidget() may be null or a widget outside the list; the search then gives end() and the
    // default below applies.
    const auto at = std::find(candidates.begin(), candidates.end(), focusWidget());
    // With no current candidate, forward starts at the first and backward at the last.
    std::ptrdiff_t next = forward ? 0 : n - 1;
    // Adding n - 1 before the modulo steps back without going negative: with three candidates,
    // back from 0 gives (0 + 2) % 3 = 2.
    if (at != candidates.end()) next = ((at - candidates.begin()) + (forward ? 1 : n - 1)) % n;
    candidates[static_cast<std::size_t>(next)]->setFocus(forward ? Qt::TabFocusReason
                                                                 : Qt::BacktabFocusReason);
}

void TfrmPrelarioTorvi::setPreviewRequest(PreviewRequest request) {
    // Replaces the modal preview set in the constructor, from the next command on.
    previewRequest_ = std::move(request);
}

void TfrmPrelarioTorvi::runCommand(TQuickRep& report) {
    // The default cursor comes back however the request ends; it also ends the busy cursor
    // that start-up leaves in force.
    DefaultCursorOnExit cursor;
    ScreenCursor::setCursor(crHourGlass);
    // Called from a click handler, and Qt does not support exceptions passing through its event
    // loop, so each one ends here as an error box.
    try {
        previewRequest_(report, this);
    } catch (const std::exception& e) {
        // The guard acts only when this method returns, which is after the box is closed; without
        // this line the hourglass would stay over the message.
        ScreenCursor::setCursor(crDefault);
        StandardErrorBox::showError(QString::fromUtf8(e.what()), this);
    } catch (...) {
        ScreenCursor::setCursor(crDefault);
        // What is caught here has no what() to read, so the text is asked for while the exception
        // is still being handled.
        StandardErrorBox::showError(startupfailure::currentKind(), this);
    }
}

// These three lines fix which button previews which report. Each needs the report pointer that
// addGroupBox filled in.
void TfrmPrelarioTorvi::BitBtn1Click(QObject*) { runCommand(*qPrescricaoMedica); }
void TfrmPrelarioTorvi::BitBtn2Click(QObject*) { runCommand(*QuickRep6); }
void TfrmPrelarioTorvi::BitBtn3Click(QObject*) { runCommand(*QuickRep1); }

// Searches the controls first, then each report with its bands, their items and its own items, and
// returns the first match or monostate. Band and item pointers lead into the report's vectors, so
// adding or removing elements there can invalidate them.
TfrmPrelarioTorvi::Component TfrmPrelarioTorvi::component(const QString& name) {
    for (QWidget* control : controls_)
        if (control->objectName() == name) return control;
    for (auto* report : {qPrescricaoMedica.get(), QuickRep6.get(), QuickRep1.get()}) {
        // A slot that no group box has filled is null.
        if (!report) continue;
        if (report->Name == name) return report;
        for (TQRBand& band : report->Bands) {
            if (band.Name == name) return &band;
            for (TQRItem& item : band.Items)
                if (itemName(item) == name) return &item;
        }
        for (TQRItem& item : report->Items)
            if (itemName(item) == name) return &item;
    }
    return std::monostate{};
}

QStringList TfrmPrelarioTorvi::componentNames() const {
    QStringList names;
    for (QWidget* control : controls_) {
        names << control->objectName();
        // holders_ is keyed by report address, which says nothing about stored order. Looking up
        // the box for each control puts a report's names right after those of its group box.
        for (const auto& [report, box] : holders_) {
            if (box != control) continue;
            names << report->Name;
            for (const TQRBand& band : report->Bands) {
                names << band.Name;
                for (const TQRItem& item : band.Items) names << itemName(item);
            }
            for (const TQRItem& item : report->Items) names << itemName(item);
        }
    }
    return names;
}

QGroupBox* TfrmPrelarioTorvi::groupBoxOf(const TQuickRep& report) const {
    const auto it = holders_.find(&report);
    // A report this window does not hold gives null.
    return it == holders_.end() ? nullptr : it->second;
}
