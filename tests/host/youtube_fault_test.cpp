// The downloader killed in the middle of an import (as by the system running out of memory): the import
// ends with one "youtube://error", leaves none of its partial files, and the next import works.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "test_support.h"
#include "youtube_fixture.h"

namespace mirolune {
namespace {

namespace fs = std::filesystem;

const std::string kUrl = "https://www.youtube.com/watch?v=vid123";

// A downloader that does what the real one does before it finishes: writes its partial file and a
// fragment beside the download, reports progress, and keeps working.
const char* const kStalledDownloader = R"(#!/usr/bin/python3
import os, sys, time
args = sys.argv[1:]
target = args[args.index("-o") + 1].replace("%(id)s", "vid123").replace("%(ext)s", "m4a")
with open(target + ".part", "wb") as f:
    f.write(b"\0" * 50000)
with open(target + ".part-Frag1", "wb") as f:
    f.write(b"\0" * 1000)
with open(os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), "pid"), "w") as f:
    f.write(str(os.getpid()))
print("[download]  42.0%", flush=True)
time.sleep(300)
)";

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class YoutubeFault : public YoutubeFixture {};

TEST_F(YoutubeFault, DownloaderKilledMidImportEndsOnceLeavesNoPartialFilesAndTheNextImportWorks) {
  // What an earlier import left stays: only this import's files go.
  make_import_folder();
  testing::write_file(import_folder() / "earlier.m4a", "earlier download");
  install_fake(Json::object());
  const fs::path fake_dir = dir_ / "appdata" / "ytdlp";
  testing::write_file(fake_dir / "yt-dlp", kStalledDownloader);

  ASSERT_TRUE(start(kUrl, true).ok());
  wait_for_event("youtube://progress");
  ASSERT_TRUE(fs::exists(import_folder() / "vid123.m4a.part"));
  const int pid = std::stoi(testing::read_file(fake_dir / "pid"));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);

  testing::RecordedEvent final_event = wait_final();
  EXPECT_EQ(final_event.name, "youtube://error");
  ASSERT_TRUE(final_event.payload.has_value());
  EXPECT_EQ(final_event.payload->get<std::string>().rfind("yt-dlp failed: ", 0), 0u) << final_event.payload->dump();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // time for a second final event to show
  EXPECT_EQ(final_events(), 1);
  EXPECT_FALSE(host_.youtube.running->load());
  EXPECT_EQ(entries(import_folder()), std::vector<std::string>{"earlier.m4a"});

  // The next import runs the ordinary downloader to the end.
  install_fake(Json::object());
  ASSERT_TRUE(start(kUrl, true).ok());
  final_event = wait_final(1);
  EXPECT_EQ(final_event.name, "youtube://done");
  EXPECT_EQ((*final_event.payload)["size"], 100000);
  EXPECT_EQ(testing::read_file(import_folder() / "earlier.m4a"), "earlier download");
  EXPECT_EQ(final_events(), 2);
}

// The downloader killed while a program it started (an encoder, say) still runs with its output: that program
// is stopped too, so the import ends at once instead of when the program would have finished.
TEST_F(YoutubeFault, DownloaderKilledWhileWhatItStartedRunsEndsTheImportAndStopsThatToo) {
  install_fake({{"mode", "hang"}});
  ASSERT_TRUE(start(kUrl, true).ok());
  Json entry = wait_fake_started();
  wait_for_event("youtube://progress");
  const int helper = entry["children"][0].get<int>();
  ASSERT_EQ(::kill(entry["pid"].get<int>(), SIGKILL), 0);

  const auto began = std::chrono::steady_clock::now();
  testing::RecordedEvent final_event = wait_final();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));  // the helper sleeps 300 s
  EXPECT_EQ(final_event.name, "youtube://error");
  EXPECT_EQ(final_events(), 1);
  EXPECT_FALSE(host_.youtube.running->load());
  EXPECT_TRUE(process_ends(helper));
}

}  // namespace
}  // namespace mirolune
