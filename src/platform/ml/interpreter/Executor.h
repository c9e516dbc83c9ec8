#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ml/MultiArray.h"
#include "platform/ml/interpreter/Kernel.h"

namespace platform::ml::interpreter {

class OutputMemory;

// Throws ModelError (invalidProgram) when an output shape `kernel` worked out does not fit its
// value's declared type, or is too large.
void checkDeclared(const Graph& graph, const Kernel& kernel, const std::vector<Shape>& shapes);

// Runs a graph. For each set of input shapes it plans once: every value's shape, each step's
// data and one arena layout in which values whose lifetimes do not overlap share memory. Arenas
// are kept in a pool, so repeated predictions with the same shapes allocate no new buffers, and
// each call has an arena of its own, so predictions may run on several threads. The arenas of
// plans that fall out of use serve new plans, so a shape that changes every call (a decoder's
// growing mask) does not allocate a fresh arena every call.
class Executor {
public:
    explicit Executor(std::unique_ptr<Graph> graph);
    ~Executor();

    const Graph& graph() const { return *graph_; }

    // `inputs` in graph().inputs order, `states` in graph().states order. On entry an output
    // holds its backing or nothing; on return it holds the array with the output's value.
    void run(const std::vector<MultiArray>& inputs, const std::vector<MultiArray>* states,
             std::vector<std::optional<MultiArray>>& outputs) const;
    // Plans for these input shapes now (reporting program faults early).
    void prepare(const std::vector<Shape>& inputShapes) const;

private:
    struct Plan;
    struct Context;
    std::shared_ptr<Plan> planFor(const std::vector<MultiArray>& inputs) const;
    std::shared_ptr<Plan> buildPlan(const std::vector<Shape>& inputShapes) const;
    void runStatic(Plan& plan, const std::vector<MultiArray>& inputs, const std::vector<MultiArray>* states,
                   std::vector<std::optional<MultiArray>>& outputs) const;
    void runDynamic(const std::vector<MultiArray>& inputs, const std::vector<MultiArray>* states,
                    std::vector<std::optional<MultiArray>>& outputs) const;
    // An arena of at least `bytes`: a spare one when one fits, else a new one.
    AlignedBuffer arenaFor(std::size_t bytes) const;
    // Called with mutex_ held.
    void keepSpare(AlignedBuffer arena) const;

    std::unique_ptr<Graph> graph_;
    mutable std::mutex mutex_;
    mutable std::vector<std::shared_ptr<Plan>> plans_;  // most recently used first
    mutable std::vector<AlignedBuffer> spareArenas_;    // of plans dropped from plans_
    std::shared_ptr<OutputMemory> outputMemory_;
};

}  // namespace platform::ml::interpreter
