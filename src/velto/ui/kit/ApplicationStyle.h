#pragma once

class QApplication;
class QWidget;

namespace velto::kit {

// The dark Fusion look of every window, with the palette's colours and the
// pinned sans font, whatever the desktop's theme. Call once, after the
// QApplication exists.
void applyApplicationStyle(QApplication& application);

}  // namespace velto::kit
