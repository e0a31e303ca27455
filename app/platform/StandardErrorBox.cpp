/*
 * Shows failures in a modal message box, or hands caption and text to a presenter if one is set.
 * Both public show functions go through present().
 */
#include "platform/StandardErrorBox.h"

#include <QMessageBox>

namespace {
// Made on first use; while it is empty, the real box is shown.
StandardErrorBox::Presenter& presenter() {
    static StandardErrorBox::Presenter instance;
    return instance;
}

void present(QMessageBox::Icon icon, const QString& caption, const QString& text, QWidget* parent) {
    if (presenter()) {
        presenter()(caption, text);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
}  // namespace

namespace StandardErrorBox {

QString withFullStop(const QString& message) {
    // "Disk full" gains a full stop; "Done." and "Done!" stay, as '!' sorts before it.
    if (!message.isEmpty() && message.back() > u'.') return message + u'.';
    return message;
}

void showError(const QString& message, QWidget* parent) {
    present(QMessageBox::Critical, QStringLiteral("Prelario Torvi"), withFullStop(message), parent);
}

void showStartupFailure(const QString& text) {
    present(QMessageBox::Critical, QStringLiteral("Erro da Aplicação"), text, nullptr);
}

void setPresenter(Presenter p) { presenter() = std::move(p); }

}  // namespace StandardErrorBox
