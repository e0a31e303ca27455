#pragma once

#include <optional>

#include <QGroupBox>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <variant>
#include <vector>

#include "MainWindowBuilder.h"
#include "TBitBtn.h"
#include "report/DescriptionReader.h"
#include "report/TQuickRep.h"

// The main window: three buttons, one per form, and three group boxes that are never seen,
// holding the three reports the buttons preview. It owns every component of its stored
// description for its whole life: the widgets through Qt parenthood, the reports directly.
class TfrmPrelarioTorvi : public QWidget {
    Q_OBJECT
public:
    // Reads the stored description and builds every component from it; a description that
    // cannot be read or built throws DescriptionReadError and leaves no window. Shows itself at
    // the end when the description says it is visible.
    TfrmPrelarioTorvi(const DescriptionReader& reader, const QString& fileName,
                      QWidget* parent = nullptr);
    ~TfrmPrelarioTorvi() override;

    // The names the stored description binds to.
    static const MainWindowMembers& members();

    TBitBtn* BitBtn1 = nullptr;
    TBitBtn* BitBtn2 = nullptr;
    TBitBtn* BitBtn3 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    std::unique_ptr<TQuickRep> qPrescricaoMedica;
    std::unique_ptr<TQuickRep> QuickRep6;
    std::unique_ptr<TQuickRep> QuickRep1;

    // Any component by name: a button or group box, a report, or a band, label or shape of one.
    using Component = std::variant<std::monostate, QWidget*, TQuickRep*, TQRBand*, TQRItem*>;
    Component component(const QString& name);
    // Every component's name: the window's children in stored order, each report after its
    // group box, with its bands (each followed by its items) and then its report-level items.
    QStringList componentNames() const;
    // The group box the stored description places a report in.
    QGroupBox* groupBoxOf(const TQuickRep& report) const;

    // The commands ask for the modal preview through this; tests put their own in its place.
    using PreviewRequest = std::function<void(TQuickRep& report, QWidget* activeWindow)>;
    void setPreviewRequest(PreviewRequest request);

public slots:
    void BitBtn1Click(QObject* sender);
    void BitBtn2Click(QObject* sender);
    void BitBtn3Click(QObject* sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyForm(const TFormRecord& form);
    void addButton(const TBitBtnRecord& record);
    void addGroupBox(TGroupBoxRecord& record);
    void setUpTabOrder(std::vector<std::pair<int, QWidget*>> orders);
    void showAtStart(const TFormRecord& form);
    void centreOnDesktop();
    void runCommand(TQuickRep& report);
    void moveFocus(bool forward);
    void fixSize();

    std::vector<QWidget*> controls_;    // stored order
    std::vector<QWidget*> tabOrdered_;  // tab order
    std::map<const TQuickRep*, QGroupBox*> holders_;
    PreviewRequest previewRequest_;
    QSize clientSize_;
    std::optional<QSize> centringFrame_;  // outer size the first placement assumed
    bool fixedSize_ = false;
};

// The one instance, from the end of its construction to the end of the run.
extern TfrmPrelarioTorvi* frmPrelarioTorvi;
