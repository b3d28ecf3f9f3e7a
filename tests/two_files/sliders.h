// Made in sliders.c, called from main.c; either file may be compiled as C or
// as C++, so the name has C linkage in both.

#ifndef FADEWELL_TESTS_TWO_FILES_SLIDERS_H
#define FADEWELL_TESTS_TWO_FILES_SLIDERS_H

#ifdef __cplusplus
extern "C" {
#endif

// Makes the two sliders of `window`.
void makeSliders(int window);

#ifdef __cplusplus
}
#endif

#endif  // FADEWELL_TESTS_TWO_FILES_SLIDERS_H
