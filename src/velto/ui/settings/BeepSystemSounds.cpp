#include "velto/ui/settings/BeepSystemSounds.h"

#include <QApplication>

namespace velto {

void BeepSystemSounds::play(std::string_view) {
    QApplication::beep();
}

}  // namespace velto
