// PNG's row filters undone, with the vector code of the process's one
// level (simd/simd.h): Sub, Average and Paeth a pixel at a time in vector
// lanes for 3 and 4 bytes a pixel, Up 16 bytes at a time for any; the
// rest, and the scalar level, a byte at a time.

#ifndef FADEWELL_LOADER_UNFILTER_H
#define FADEWELL_LOADER_UNFILTER_H

#include <cstddef>

// Undoes filter `type` (0 None … 4 Paeth) on `row`, `bytes` long, in place;
// `above` is the row above, unfiltered (zeros for the first), and `pixel`
// a pixel's bytes rounded up to 1. False for a type PNG has not.
bool unfilterRow(int type, unsigned char* row, const unsigned char* above, size_t bytes, int pixel);

#endif
