/*
 * Asks the user for file names and shows messages, through replaceable functions or Qt's own
 * dialogs. Each call looks first in one shared set of functions and opens the dialog when its
 * entry is empty.
 */
#include "preview/SaveLoadDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace SaveLoadDialogs {

namespace {

struct Seams {
    FileAsker save;
    FileAsker load;
    MessagePresenter message;
};

// Built on first use, so a setter works however early it is called.
Seams& seams() {
    static Seams instance;
    return instance;
}

QString runFileDialog(QWidget* parent, const QString& title, const QString& filter,
                      QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(mode);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (mode == QFileDialog::AcceptSave) {
        // Added to a name typed without a suffix.
        dialog.setDefaultSuffix(kDefaultSuffix);
        dialog.setFileMode(QFileDialog::AnyFile);
        // An existing file is replaced without asking.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    } else {
        // The load command itself tells the user when the named file does not exist.
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    // Cancelling gives an empty string, which callers must take as no file chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QString askSaveFileName(QWidget* parent) {
    if (seams().save) return seams().save(parent);
    return runFileDialog(parent, kSaveTitle, kSaveFilter, QFileDialog::AcceptSave);
}

QString askLoadFileName(QWidget* parent) {
    if (seams().load) return seams().load(parent);
    return runFileDialog(parent, kLoadTitle, kLoadFilter, QFileDialog::AcceptOpen);
}

void showMessage(const QString& text, QWidget* parent) {
    // A replacement gets the text alone; the parent matters only to the message box.
    if (seams().message) {
        seams().message(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Prelario Torvi"), text, QMessageBox::Ok,
                    parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

// Stays in force for the whole process until set again; an empty function brings the dialog back.
void setSaveAsker(FileAsker asker) { seams().save = std::move(asker); }
void setLoadAsker(FileAsker asker) { seams().load = std::move(asker); }
void setMessagePresenter(MessagePresenter presenter) { seams().message = std::move(presenter); }

}  // namespace SaveLoadDialogs
