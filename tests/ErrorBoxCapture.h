#pragma once

#include <QStringList>

#include "platform/StandardErrorBox.h"

// Answers the standard error boxes for as long as it lives, keeping what they said.
struct ErrorBoxes {
    QStringList captions;
    QStringList texts;
    ErrorBoxes() {
        StandardErrorBox::setPresenter([this](const QString& caption, const QString& text) {
            captions << caption;
            texts << text;
        });
    }
    ~ErrorBoxes() { StandardErrorBox::setPresenter({}); }
    ErrorBoxes(const ErrorBoxes&) = delete;
    ErrorBoxes& operator=(const ErrorBoxes&) = delete;
};
