// The vector instructions Fadewell's byte kernels use: one level for the
// whole process, chosen once at start from the processor's features and
// FADEWELL_SIMD. The blend, the compare program's view and its differences
// all pick their kernels by it, so one setting runs every plain path:
//
//   FADEWELL_SIMD=scalar fadewell-compare a.png b.png
//
// Each level includes those below it. Unset (or empty), the level is the
// best the processor has; a level it lacks gives the best below; any other
// value gives the best, after one line on standard error.

#ifndef FADEWELL_SIMD_SIMD_H
#define FADEWELL_SIMD_SIMD_H

#include <string>

namespace simd {

// sse: SSE2 and SSSE3; avx512: AVX-512 F and BW (the byte permutes of
// VBMI are a further feature within it).
enum class Level { kScalar, kSse, kAvx2, kAvx512 };

// The process's level, chosen at start.
Level level();

// The best level this processor has.
Level best();

// Whether the process may use AVX-512 VBMI's byte permutes: the level is
// avx512 and the processor has them.
bool bytePermutes();

// "scalar", "sse", "avx2" or "avx512".
const char* levelName(Level level);

// The level FADEWELL_SIMD = `wanted` (null when unset) chooses on a
// processor whose best is `best`; for a value that names no level (case
// does not matter), the best, and `complaint` says so in one line.
Level levelFor(const char* wanted, Level best, std::string& complaint);

}  // namespace simd

#endif  // FADEWELL_SIMD_SIMD_H
