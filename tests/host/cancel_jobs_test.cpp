// Cancelling every job at once, as the shell does when the page that started them is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "export_fixtures.h"
#include "lib/host.h"
#include "youtube_fixture.h"

namespace mirolune {
namespace {

namespace fs = std::filesystem;
using testing::call;

const std::string kUrl = "https://www.youtube.com/watch?v=vid123";

// A host whose encoder makes its output and hangs, and whose downloader hangs with a child of its own.
struct AllJobsHost : testing::FakeEncoderHost {
  AllJobsHost() : FakeEncoderHost("ffmpeg_hang.sh") { install_fake_in(dir / "data", {{"mode", "hang"}}); }

  fs::path import_folder() const { return dir.path() / "mirolune_yt"; }
  std::vector<Json> downloader_runs() const { return read_fake_log(dir / "data" / "ytdlp"); }
  int count(const std::string& name) const {
    int n = 0;
    for (const auto& e : events.events()) n += e.name == name;
    return n;
  }
};

Json sprite_args(const fs::path& output) {
  return Json{{"width", 4},
              {"height", 2},
              {"fps", 10},
              {"totalFrames", 1000},
              {"sprites", Json::array()},
              {"bgImagePath", "/nonexistent/bg.png"},
              {"outputPath", output.string()}};
}

Json frame_args(const fs::path& output) {
  return Json{{"width", 4}, {"height", 2}, {"fps", 10}, {"outputPath", output.string()}};
}

// Polls for a condition that a child process or worker brings about (the test fails after 10 s).
template <class Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// Starts one job of each kind and an upload the page leaves unfinished; answers the downloader's log record.
Json start_every_job(AllJobsHost& t, int round) {
  const std::string n = std::to_string(round);
  EXPECT_TRUE(call(t.host, "sprite_export_begin", Json{{"args", sprite_args(t.dir / ("sprite" + n + ".mp4"))}}).ok());
  EXPECT_TRUE(call(t.host, "sprite_export_run", Json::object()).ok());
  EXPECT_TRUE(call(t.host, "export_start", frame_args(t.dir / ("frames" + n + ".mp4"))).ok());
  EXPECT_TRUE(call(t.host, "youtube_import_start", Json{{"url", kUrl}, {"audioOnly", true}}).ok());
  EXPECT_TRUE(call(t.host, "export_temp_open", Json{{"name", "bg_video.bin"}}).ok());
  EXPECT_TRUE(call(t.host, "export_temp_chunk", Bytes(100, 7)).ok());

  EXPECT_TRUE(eventually([&] { return fs::exists(t.dir / ("sprite" + n + ".mp4")); }));
  EXPECT_TRUE(eventually([&] { return fs::exists(t.dir / ("frames" + n + ".mp4")); }));
  EXPECT_TRUE(eventually([&] { return t.downloader_runs().size() == std::size_t(round); }));
  // What the downloader has written so far.
  testing::write_file(t.import_folder() / ("vid123." + n + ".m4a.part"), "partial");
  return t.downloader_runs().back();
}

TEST(CancelJobs, StopsEveryJobOfThePageAndTheNextPageStartsAtOnce) {
  AllJobsHost t;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string n = std::to_string(round);
    Json downloader = start_every_job(t, round);

    t.host.cancel_jobs();

    // Everything is over when the call returns: children ended, partial files gone, final events sent.
    EXPECT_FALSE(fs::exists(t.dir / ("sprite" + n + ".mp4")));
    EXPECT_FALSE(fs::exists(t.dir / ("frames" + n + ".mp4")));
    EXPECT_FALSE(fs::exists(t.import_folder() / ("vid123." + n + ".m4a.part")));
    EXPECT_FALSE(fs::exists(t.dir / "mirolune_bg_video.bin"));
    EXPECT_FALSE(process_alive(downloader["pid"].get<int>()));
    EXPECT_TRUE(process_ends(downloader["children"][0].get<int>()));
    EXPECT_EQ(t.count("export://cancelled"), round);
    EXPECT_EQ(t.count("youtube://cancelled"), round);
    EXPECT_EQ(t.count("export://done") + t.count("export://error") + t.count("youtube://error"), 0);
    EXPECT_FALSE(t.has_sprite_job());
    EXPECT_FALSE(t.has_export_session());
    auto upload = call(t.host, "export_temp_close", Json::object());
    ASSERT_FALSE(upload.ok());
    EXPECT_EQ(upload.error(), "no temp file open");
  }

  // A job only begun (its sprites held in memory) is dropped too, and the next begin starts afresh.
  ASSERT_TRUE(call(t.host, "sprite_export_begin", Json{{"args", sprite_args(t.dir / "begun.mp4")}}).ok());
  t.host.cancel_jobs();
  EXPECT_FALSE(t.has_sprite_job());
  EXPECT_EQ(call(t.host, "sprite_export_run", Json::object()).error(), "sprite export not begun");
}

TEST(CancelJobs, WithNothingRunningLeavesFinishedFilesAlone) {
  AllJobsHost t;
  t.host.cancel_jobs();
  ASSERT_TRUE(call(t.host, "export_temp_open", Json{{"name", "bg.png"}}).ok());
  auto closed = call(t.host, "export_temp_close", Json::object());
  ASSERT_TRUE(closed.ok());
  t.host.cancel_jobs();
  // A finished upload is the page's input, which the next upload of that name replaces.
  EXPECT_TRUE(fs::exists(closed->json.get<std::string>()));
  EXPECT_TRUE(t.events.events().empty());
}

// Stands in for the desktop shell: shows one page at a time and hands an event only to the page it is for. What
// it drops is kept as well, to tell a job that sent nothing from one whose events were for a page that is gone.
class PageShell final : public EventSink {
 public:
  void emit(PageId page, const std::string& name, std::optional<Json>) override {
    std::lock_guard lock(mutex_);
    (page == shown_ ? delivered_ : dropped_).push_back(name);
  }
  // A new document replaces the page.
  void show(PageId page) {
    std::lock_guard lock(mutex_);
    shown_ = page;
    delivered_.clear();
    dropped_.clear();
  }
  std::vector<std::string> delivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
  }
  std::vector<std::string> dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
  }

 private:
  mutable std::mutex mutex_;
  PageId shown_ = 0;
  std::vector<std::string> delivered_, dropped_;
};

bool holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A host whose export encoder and downloader each leave a helper, out of reach of their process group's stop,
// that holds their output open until the test writes "release" (the export's) or "release-download".
struct OutlivingJobsHost {
  testing::FakeEncoder encoder{"ffmpeg_outlive.sh"};
  testing::TempDir dir;
  PageShell shell;
  Host host{HostFolders{dir / "data", dir.path(), encoder.bin.path()}, shell};

  OutlivingJobsHost() { install_fake_in(dir / "data", {{"mode", "outlive"}, {"release", release_download()}}); }
  ~OutlivingJobsHost() {
    release();
    host.shutdown();
    host.jobs().wait_idle(std::chrono::seconds(30));
  }
  std::string release_download() const { return (dir / "release-download").string(); }
  void release() const {
    testing::write_file(dir / "release", "");
    testing::write_file(release_download(), "");
  }
};

TEST(CancelJobs, AJobThatOutlivesItsPageSendsItsLastEventsToThatPageOnly) {
  OutlivingJobsHost t;
  t.shell.show(1);
  ASSERT_TRUE(call(t.host, "sprite_export_begin", Json{{"args", sprite_args(t.dir / "gone.mp4")}}, 1).ok());
  ASSERT_TRUE(call(t.host, "sprite_export_run", Json::object(), 1).ok());
  ASSERT_TRUE(call(t.host, "youtube_import_start", Json{{"url", kUrl}, {"audioOnly", true}}, 1).ok());
  ASSERT_TRUE(
      eventually([&] { return fs::exists(t.dir / "release.held") && fs::exists(t.dir / "release-download.held"); }));

  // Page 1 is gone: its jobs are stopped, but the helpers keep both workers busy past the bounded wait.
  t.host.cancel_jobs();
  EXPECT_EQ(t.host.jobs().running(), 2);
  t.shell.show(2);
  t.release();
  ASSERT_TRUE(t.host.jobs().wait_idle(std::chrono::seconds(30)));
  // Their last events were sent, for page 1; page 2 heard none of them.
  const auto late = t.shell.dropped();
  EXPECT_TRUE(holds(late, "export://cancelled"));
  EXPECT_TRUE(holds(late, "youtube://cancelled"));
  EXPECT_EQ(t.shell.delivered(), std::vector<std::string>{});

  // Page 2's own jobs answer page 2.
  ASSERT_TRUE(call(t.host, "sprite_export_begin", Json{{"args", sprite_args(t.dir / "next.mp4")}}, 2).ok());
  ASSERT_TRUE(call(t.host, "sprite_export_run", Json::object(), 2).ok());
  ASSERT_TRUE(call(t.host, "youtube_import_start", Json{{"url", kUrl}, {"audioOnly", true}}, 2).ok());
  ASSERT_TRUE(eventually([&] { return fs::exists(t.dir / "next.mp4"); }));
  ASSERT_TRUE(call(t.host, "sprite_export_cancel", Json::object(), 2).ok());
  ASSERT_TRUE(call(t.host, "youtube_import_cancel", Json::object(), 2).ok());
  ASSERT_TRUE(t.host.jobs().wait_idle(std::chrono::seconds(30)));
  EXPECT_TRUE(holds(t.shell.delivered(), "export://cancelled"));
  EXPECT_TRUE(holds(t.shell.delivered(), "youtube://cancelled"));
  EXPECT_EQ(t.shell.dropped(), late);
}

}  // namespace
}  // namespace mirolune
