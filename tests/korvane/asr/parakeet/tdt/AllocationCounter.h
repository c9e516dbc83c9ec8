#pragma once

#include <cstddef>

// Counts the heap allocations (operator new, any form) made on the calling thread while a
// scope is alive. Linking this file replaces the global allocation functions of the program.
namespace allocationcount {

class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    std::size_t count() const;

private:
    std::size_t start_;
    bool wasCounting_;
};

}  // namespace allocationcount
