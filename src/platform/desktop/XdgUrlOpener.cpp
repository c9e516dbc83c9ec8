#include "platform/desktop/XdgUrlOpener.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace platform::desktop {

bool XdgUrlOpener::open(const std::string& url) {
    // A leading "-" would be read as an option of the opener.
    if (url.empty() || url.front() == '-') return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{QString::fromStdString(url)});
}

}  // namespace platform::desktop
