#pragma once

#include <QString>
#include <functional>

class QWidget;

// The file dialogs of the preview's save and load commands, and the message box the load
// command shows. Tests answer them through the setters instead of the real dialogs.
namespace SaveLoadDialogs {

inline const QString kSaveTitle = QStringLiteral("Save report");
inline const QString kLoadTitle = QStringLiteral("Load report");
inline const QString kDefaultSuffix = QStringLiteral("QRP");
inline const QString kSaveFilter = QStringLiteral("Report file(*.QRP)");
inline const QString kLoadFilter = QStringLiteral("Report file (*.QRP)");
inline const QString kMissingFileMessage = QStringLiteral("File does not exist");

// The chosen file, or an empty string when the user cancelled.
QString askSaveFileName(QWidget* parent);
QString askLoadFileName(QWidget* parent);

// A plain message box captioned with the application title; returns when it is answered.
void showMessage(const QString& text, QWidget* parent);

using FileAsker = std::function<QString(QWidget* parent)>;
using MessagePresenter = std::function<void(const QString& text)>;
// Pass {} to restore the real dialog.
void setSaveAsker(FileAsker asker);
void setLoadAsker(FileAsker asker);
void setMessagePresenter(MessagePresenter presenter);

}  // namespace SaveLoadDialogs
