#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/ml/MultiArray.h"

namespace platform::ml {

class Model;

// The state buffers of one stream of stateful predictions (made by Model::makeState). They start
// zeroed, and predictions with this state read and update them in place. One state serves one
// caller at a time.
class ModelState {
public:
    ModelState(const Model* owner, std::map<std::string, MultiArray> buffers) : owner_(owner), buffers_(std::move(buffers)) {}

    std::set<std::string> names() const;
    // The named buffer itself (not a copy); throws ModelError for an unknown name.
    MultiArray multiArray(const std::string& name) const;
    const Model* owner() const { return owner_; }

private:
    const Model* owner_;
    std::map<std::string, MultiArray> buffers_;
};

}  // namespace platform::ml
