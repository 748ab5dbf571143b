// Entry points of the wide-vector kernels. Call one only when vectorPathAvailable says its
// instruction set is there; computeOnsetFlux does the choosing.
#pragma once

#include "analysis/onset_flux.hpp"

#include <cstdint>

namespace tandro {

// computeOnsetFlux with 8 (AVX2) or 16 (AVX-512) frames at a time.
void computeOnsetFluxAvx2(const OnsetTables& tables, const float* signal, int64_t count,
                          float* previous, float* flux);
void computeOnsetFluxAvx512(const OnsetTables& tables, const float* signal, int64_t count,
                            float* previous, float* flux);

// y[i] = log(x[i]) as the flux kernels compute it: the float std::log gives, for any input.
void logFloatsAvx2(const float* x, float* y, int64_t count);
void logFloatsAvx512(const float* x, float* y, int64_t count);

} // namespace tandro
