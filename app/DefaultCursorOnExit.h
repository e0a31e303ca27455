#pragma once

#include "platform/ScreenCursor.h"

// Sets the default screen cursor when the scope ends, whether normally or by a failure.
class DefaultCursorOnExit {
public:
    DefaultCursorOnExit() = default;
    DefaultCursorOnExit(const DefaultCursorOnExit&) = delete;
    DefaultCursorOnExit& operator=(const DefaultCursorOnExit&) = delete;
    ~DefaultCursorOnExit() { ScreenCursor::setCursor(crDefault); }
};
