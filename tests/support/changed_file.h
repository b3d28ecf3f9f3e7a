// What a program may say of a picture file that changed while it read it,
// for the tests that change a file in the middle of a load.

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace support {

// `err`, the program's standard error, is either the line `changed` (the
// file is refused as changed while it was read, when `mayBeRefused`) or
// one line starting with `undecodable` and giving the decoder's reason
// (when `mayBeUndecodable`: the check itself saw the file cut).
inline void expectChangedOrUndecodable(const std::string& err, const std::string& changed,
                                       const std::string& undecodable, bool mayBeRefused,
                                       bool mayBeUndecodable) {
  if (err == changed) {
    EXPECT_TRUE(mayBeRefused) << err;
  } else if (err.rfind(undecodable, 0) == 0) {
    EXPECT_TRUE(mayBeUndecodable) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_GT(err.size(), undecodable.size() + 1) << err;
  } else {
    ADD_FAILURE() << "no such line: " << err;
  }
}

}  // namespace support
