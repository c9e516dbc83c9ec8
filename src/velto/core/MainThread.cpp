#include "velto/core/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace velto {

void startOnMainThread(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace velto
