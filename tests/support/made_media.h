// Media files made for a test by the encoder built beside the test program, from its own test sources, in a
// folder of the test's own that goes with it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace mirolune::testing {

// The encoder the build puts beside the test programs.
inline std::filesystem::path bundled_ffmpeg() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "ffmpeg";
}

class MadeMediaTest : public ::testing::Test {
 protected:
  explicit MadeMediaTest(const std::string& name)
      : folder_(std::filesystem::temp_directory_path() / ("mirolune-" + name + "-" + std::to_string(::getpid()))) {}

  void SetUp() override {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // `name` in the folder, made by the encoder with `args` (its inputs and codecs).
  std::filesystem::path make(const std::string& name, const std::string& args) {
    std::filesystem::path out = folder_ / name;
    std::string command =
        bundled_ffmpeg().string() + " -nostdin -loglevel error -y " + args + " '" + out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return out;
  }

  std::filesystem::path folder_;
};

}  // namespace mirolune::testing
