// A black PNG large enough that reading it takes a while, written once
// beside the test binaries for every run, for the tests that signal a
// program in the middle of a load.

#pragma once

#include <vips/vips.h>

#include <string>

#include "tests/support/pictures.h"

namespace support {

// The path of `name`, a black 3-band PNG of `width` × `height` made at the
// lowest compression; "" with `error` set when it cannot be written.
inline std::string cachedBlackPng(const std::string& name, int width, int height,
                                  std::string& error) {
  return cachedBesideTheTests(
      name,
      [width, height](const std::string& f) {
        VipsImage* black = nullptr;
        std::string why;
        if (vips_black(&black, width, height, "bands", 3, nullptr) != 0 ||
            vips_pngsave(black, f.c_str(), "compression", 1, nullptr) != 0) {
          why = vipsError();
        }
        if (black != nullptr) g_object_unref(black);
        return why;
      },
      error);
}

}  // namespace support
