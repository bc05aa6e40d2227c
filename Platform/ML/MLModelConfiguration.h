#pragma once

// How a model is loaded. Every compute-unit choice runs on the CPU here: the choice is accepted and
// kept, and `threads` says how many CPU threads the kernels may use, the calling thread included
// (0: one per hardware thread). The threads come from one worker pool for the whole process,
// started as models ask for them and never per prediction.

namespace ML {

enum class MLComputeUnits : int { cpuOnly = 0, cpuAndGPU = 1, all = 2, cpuAndNeuralEngine = 3 };

struct MLModelConfiguration {
    MLComputeUnits computeUnits = MLComputeUnits::all;
    int threads = 0;
    bool operator==(const MLModelConfiguration&) const = default;
};

}  // namespace ML
