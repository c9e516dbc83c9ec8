#pragma once

#include <QWidget>
#include <algorithm>
#include <vector>

namespace testsupport {

// The children of that name shown under `root`, top to bottom, then left to right.
template <class T>
std::vector<T*> visibleChildren(const QWidget& root, const char* name) {
    std::vector<T*> found;
    for (T* child : root.findChildren<T*>(name))
        if (child->isVisibleTo(&root)) found.push_back(child);
    std::ranges::sort(found, {}, [](QWidget* w) {
        const QPoint at = w->mapTo(w->window(), QPoint());
        return std::pair(at.y(), at.x());
    });
    return found;
}

}  // namespace testsupport
