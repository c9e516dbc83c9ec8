#include "platform/ml/ModelState.h"

#include "platform/ml/ModelError.h"

namespace platform::ml {

std::set<std::string> ModelState::names() const {
    std::set<std::string> names;
    for (const auto& [name, buffer] : buffers_) names.insert(name);
    return names;
}

MultiArray ModelState::multiArray(const std::string& name) const {
    auto it = buffers_.find(name);
    if (it == buffers_.end()) throw ModelError::invalidState("no state named \"" + name + "\"");
    return it->second;
}

}  // namespace platform::ml
