#include "compare/view/kernels.h"

#include "simd/simd.h"

namespace compare {

const ByteKernels& byteKernels() {
  static const ByteKernels chosen = [] {
    ByteKernels k;
    addScalarKernels(k);
    const simd::Level level = simd::level();
    if (level >= simd::Level::kSse) addSseKernels(k);  // avx2 has nothing more to add here
    if (level >= simd::Level::kAvx512) addAvx512Kernels(k);
    return k;
  }();
  return chosen;
}

}  // namespace compare
