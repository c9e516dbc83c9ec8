#pragma once

#include <utility>

namespace velto {

// Sets a field of an indicator's state; true when its value changed, so the
// setter signals only then: if (changeField(level_, level)) emit levelChanged();
template <class T>
bool changeField(T& field, T value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

}  // namespace velto
