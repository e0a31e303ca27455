#pragma once

#include <QString>
#include <functional>

class QWidget;

// The platform's message boxes for failures: the standard error box of the running program,
// and the box of a failure that ends start-up.
namespace StandardErrorBox {

// A full stop is added when the text's last character sorts after the full stop.
QString withFullStop(const QString& message);

// Caption "Prelario Torvi", error icon, one OK button; returns when the user has answered.
void showError(const QString& message, QWidget* parent = nullptr);

// Caption "Erro da Aplicação", stop icon, one OK button.
void showStartupFailure(const QString& text);

// Tests answer the boxes through this seam instead of the real box; pass {} to restore it.
using Presenter = std::function<void(const QString& caption, const QString& text)>;
void setPresenter(Presenter presenter);

}  // namespace StandardErrorBox
