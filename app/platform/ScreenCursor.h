#pragma once

// The program's one screen-cursor setting. crDefault lets every window show its own cursor;
// any other value is shown over the client area of every window of the program.
constexpr int crDefault = 0;
constexpr int crHourGlass = -11;

namespace ScreenCursor {

int cursor();
// Setting the current value again changes nothing that shows.
void setCursor(int cursor);

}  // namespace ScreenCursor
