// The media copies and the loopback server the window's media elements play from: byte ranges as the engine
// asks them, the token, and when copies are deleted.
#include "shell/support/media_server.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shell/support/byte_range.h"
#include "shell/support/media_store.h"

namespace mirolune::shell {
namespace {

namespace fs = std::filesystem;

// Both ends of a range are inclusive, so the last byte of a 1000-byte file is 999.
TEST(ByteRange, ReadsTheRangesTheEngineAsks) {
  using K = ByteRange::Kind;
  struct Case {
    const char* header;
    std::uint64_t size;
    K kind;
    std::uint64_t first;
    std::uint64_t last;
  };
  // An end beyond the file is cut back: 990-5000 becomes 990-999. A suffix counts from the end:
  // -300 starts at 1000 - 300 = 700, and one longer than the file starts at 0. A start at or past
  // the size cannot be satisfied, which makes every range of an empty file unsatisfiable.
  const Case cases[] = {
      {"", 1000, K::kWhole, 0, 0},
      {"bytes=0-", 1000, K::kPartial, 0, 999},
      {"bytes=100-199", 1000, K::kPartial, 100, 199},
      {"bytes=990-5000", 1000, K::kPartial, 990, 999},
      {"bytes=-300", 1000, K::kPartial, 700, 999},
      {"bytes=-5000", 1000, K::kPartial, 0, 999},
      {"bytes=999-999", 1000, K::kPartial, 999, 999},
      {" bytes=5-9 ", 1000, K::kPartial, 5, 9},
      {"bytes=1000-", 1000, K::kUnsatisfiable, 0, 0},
      {"bytes=4000-4100", 1000, K::kUnsatisfiable, 0, 0},
      {"bytes=-0", 1000, K::kUnsatisfiable, 0, 0},
      {"bytes=0-", 0, K::kUnsatisfiable, 0, 0},
      // Not read: the whole file, as HTTP says.
      {"bytes=9-5", 1000, K::kWhole, 0, 0},
      {"bytes=0-1,5-9", 1000, K::kWhole, 0, 0},
      {"items=0-9", 1000, K::kWhole, 0, 0},
      {"bytes=a-9", 1000, K::kWhole, 0, 0},
      {"bytes=+1-9", 1000, K::kWhole, 0, 0},
      {"bytes=99999999999999999999-", 1000, K::kWhole, 0, 0},
  };
  for (const auto& c : cases) {
    ByteRange r = byte_range(c.header, c.size);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    // first and last are compared for a partial range only; the zeros in the other rows are
    // fillers.
    if (c.kind == K::kPartial) {
      EXPECT_EQ(r.first, c.first) << c.header;
      EXPECT_EQ(r.last, c.last) << c.header;
    }
  }
}

// Only a bare type/subtype is kept; parameters, a missing subtype or anything else falls back to
// the generic type. The value ends up in a response header, where a line break would begin another
// header.
TEST(MediaContentType, KeepsAPlainTypeOnly) {
  EXPECT_EQ(media_content_type("video/mp4"), "video/mp4");
  EXPECT_EQ(media_content_type("audio/x-m4a"), "audio/x-m4a");
  EXPECT_EQ(media_content_type(""), "application/octet-stream");
  EXPECT_EQ(media_content_type("video/mp4\r\nSet-Cookie: a=b"), "application/octet-stream");
  EXPECT_EQ(media_content_type("video/mp4; codecs=avc1"), "application/octet-stream");
  EXPECT_EQ(media_content_type("video"), "application/octet-stream");
}

// headers holds the raw header block including the status line; header() relies on that line
// coming first.
struct Response {
  long status = 0;
  std::string body;
  std::string headers;
};

// Serves as both the body and the header callback, with `out` pointing to the string to extend.
// libcurl treats any return value other than size * n as a failed transfer. It may call this many
// times for one answer, so the data is appended.
std::size_t collect(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// Makes one blocking request on a handle of its own. A transport error is recorded as a test
// failure here, but the response is still returned, with status 0 if none arrived.
Response request(const std::string& url, const std::string& range = "", const char* method = "GET") {
  Response out;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &out.headers);
  // A server that never answers makes the test fail after 30 seconds instead of hanging it.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  // HEAD needs its own option: with only the method name replaced, curl would go on waiting for
  // the body that Content-Length announces.
  if (std::string(method) == "HEAD")
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  else if (std::string(method) != "GET")
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  curl_slist* list = nullptr;
  if (!range.empty()) list = curl_slist_append(list, ("Range: " + range).c_str());
  // curl keeps the pointer and does not copy the list, so the list is freed only after the
  // transfer. Without a range it is null, which means no extra headers.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  CURLcode rc = curl_easy_perform(curl);
  EXPECT_EQ(rc, CURLE_OK) << url << " " << curl_easy_strerror(rc);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return out;
}

// Finds a header whatever its case and returns its value in the original case; lower-casing keeps
// the length, so positions in one string hold in the other. An absent header gives an empty
// string, which the cases use for "no Content-Range".
std::string header(const Response& r, const std::string& name) {
  std::string lower = r.headers;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The leading line break ties the match to the start of a line, so that asking for "Range" would
  // not find "Content-Range".
  std::string key = "\n";
  for (char c : name) key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  key += ": ";
  auto at = lower.find(key);
  if (at == std::string::npos) return "";
  auto end = r.headers.find("\r\n", at + key.size());
  return r.headers.substr(at + key.size(), end - at - key.size());
}

// The generator's sequence is fixed by the C++ standard, so the same seed gives the same bytes on
// every run; different seeds keep two copies distinguishable.
std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

// The order is whatever the directory gives; sort the result before comparing it by position.
std::vector<std::string> media_files(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  return out;
}

class MediaServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("mirolune-media-test-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The store asks this function for its folder, which lets a test replace it with one that
    // fails.
    store_ = std::make_unique<MediaStore>([this]() -> Result<fs::path> { return folder_; });
    server_ = std::make_unique<MediaServer>(*store_);
    ASSERT_TRUE(server_->start().ok());
  }
  // The server was built on a reference to the store, so it has to go first; the folder is removed
  // once neither of them uses it.
  void TearDown() override {
    server_.reset();
    store_.reset();
    fs::remove_all(folder_);
  }

  // Hands `bytes` over in chunks of `chunk` bytes, as the page does; answers the copy's address.
  std::string hand_over(const std::vector<std::uint8_t>& bytes, const char* type, std::size_t chunk) {
    EXPECT_TRUE(store_->open(type).ok());
    // The id is known as soon as the copy is opened and must accompany every chunk, which is how a
    // late chunk of an earlier hand-over is told apart.
    std::string id = store_->pending_id();
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      // The last chunk is whatever remains: 5000 bytes in chunks of 4096 are written as 4096 and
      // 904.
      std::size_t n = std::min(chunk, bytes.size() - at);
      EXPECT_TRUE(store_->write(id, {bytes.data() + at, n}).ok());
    }
    auto closed = store_->close();
    EXPECT_TRUE(closed.ok());
    return server_->address_of(closed.ok() ? *closed : "");
  }

  fs::path folder_;
  std::unique_ptr<MediaStore> store_;
  std::unique_ptr<MediaServer> server_;
};

TEST_F(MediaServerTest, ServesTheCopyByRangesAsTheEngineAsks) {
  // Larger than one piece of a response body, so a whole-file answer is sent in several.
  const auto bytes = random_bytes(3 * 1024 * 1024 + 123, 7);
  const std::string url = hand_over(bytes, "video/mp4", 1024 * 1024);
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:"));
  const std::string size = std::to_string(bytes.size());
  // Takes an inclusive last byte, as HTTP ranges do; hence the + 1 for the iterator.
  auto slice = [&](std::size_t first, std::size_t last) {
    return std::string(bytes.begin() + static_cast<long>(first), bytes.begin() + static_cast<long>(last) + 1);
  };
  struct Case {
    std::string range;
    long status;
    std::string content_range;
    std::string body;
  };
  // The last valid position is n - 1, so the final case, which starts at n itself, is the smallest
  // start that must be answered with 416.
  const std::size_t n = bytes.size();
  const Case cases[] = {
      {"", 200, "", slice(0, n - 1)},
      {"bytes=0-", 206, "bytes 0-" + std::to_string(n - 1) + "/" + size, slice(0, n - 1)},
      {"bytes=100-199", 206, "bytes 100-199/" + size, slice(100, 199)},
      {"bytes=2097152-", 206, "bytes 2097152-" + std::to_string(n - 1) + "/" + size, slice(2097152, n - 1)},
      {"bytes=-1000", 206, "bytes " + std::to_string(n - 1000) + "-" + std::to_string(n - 1) + "/" + size,
       slice(n - 1000, n - 1)},
      {"bytes=" + size + "-", 416, "bytes */" + size, "range not satisfiable"},
  };
  for (const auto& c : cases) {
    Response r = request(url, c.range);
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(header(r, "Content-Range"), c.content_range) << c.range;
    EXPECT_EQ(header(r, "Accept-Ranges"), "bytes") << c.range;
    // The window's page may read a copy with fetch (the decoded sound); no other origin may.
    if (c.status != 416) EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "mirolune://localhost") << c.range;
    // Compared inside EXPECT_TRUE so that a mismatch reports the two sizes instead of printing
    // megabytes of binary data.
    EXPECT_TRUE(r.body == c.body) << c.range << ": " << r.body.size() << " bytes, not " << c.body.size();
    if (c.status != 416) {
      EXPECT_EQ(header(r, "Content-Type"), "video/mp4") << c.range;
    }
  }

  // HEAD must give the same status and length as GET but no body; for a range the length is that
  // of the range, 10-19 being 10 bytes.
  Response head = request(url, "", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(header(head, "Content-Length"), size);
  EXPECT_TRUE(head.body.empty());
  Response head_range = request(url, "bytes=10-19", "HEAD");
  EXPECT_EQ(head_range.status, 206);
  EXPECT_EQ(header(head_range, "Content-Length"), "10");
  EXPECT_EQ(request(url, "", "POST").status, 405);
}

// An address is origin, token and id. All three parts have to be right and nothing may follow
// them, otherwise the answer is 404.
TEST_F(MediaServerTest, AnswersOnlyTheHandedOverCopiesUnderThisRunsToken) {
  const std::string url = hand_over(random_bytes(5000, 1), "audio/mpeg", 4096);
  ASSERT_EQ(request(url).status, 200);
  const std::string base = url.substr(0, url.rfind('/') + 1);
  const std::string id = url.substr(url.rfind('/') + 1);
  const std::string origin = url.substr(0, url.find('/', std::string("http://").size()));
  // base has the form origin/token/, so the token starts one past the origin and is two slashes
  // shorter than the rest.
  const std::string token = base.substr(origin.size() + 1, base.size() - origin.size() - 2);
  std::string wrong_token = token;
  // Picks a character that surely differs from the present one, so the altered token can never
  // equal the real one.
  wrong_token[0] = wrong_token[0] == 'a' ? 'b' : 'a';
  EXPECT_EQ(token.size(), 64u);
  for (const std::string& other : {base + "0123456789abcdef0123456789abcdef", origin + "/" + wrong_token + "/" + id,
                                   origin + "/" + id, origin + "/" + token, origin + "/", base + id + "/x"})
    EXPECT_EQ(request(other).status, 404) << other;
  // Another run's server draws another token.
  MediaServer second(*store_);
  // Both servers share one store, so the same id is playable through each of them, but only under
  // that server's own address. id_of() answers an address of the other server with an empty id.
  ASSERT_TRUE(second.start().ok());
  EXPECT_NE(second.address_of(id), url);
  EXPECT_EQ(request(second.address_of(id)).status, 200);
  EXPECT_EQ(server_->id_of(url), id);
  EXPECT_EQ(server_->id_of(second.address_of(id)), "");
}

// A copy's file and its address end together, whether one copy is released or all are.
TEST_F(MediaServerTest, ReleaseDeletesTheCopyAndPageGoneDeletesAll) {
  const std::string first = hand_over(random_bytes(10000, 2), "audio/mpeg", 4096);
  const std::string second = hand_over(random_bytes(20000, 3), "video/mp4", 4096);
  ASSERT_TRUE(store_->open("video/mp4").ok());  // a hand-over the page left unfinished
  EXPECT_EQ(media_files(folder_).size(), 3u);
  for (const auto& name : media_files(folder_)) {
    EXPECT_TRUE(name.starts_with("mirolune_media_")) << name;
    // Only the owner may read or write a copy, and this holds for the unfinished one too.
    EXPECT_EQ(fs::status(folder_ / name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }

  EXPECT_TRUE(store_->release(server_->id_of(first)));
  // Releasing the same copy again is harmless and answers false. By then the server no longer
  // knows the address, so the id passed in may be empty.
  EXPECT_FALSE(store_->release(server_->id_of(first)));
  EXPECT_EQ(request(first).status, 404);
  EXPECT_EQ(request(second).status, 200);
  EXPECT_EQ(media_files(folder_).size(), 2u);

  store_->release_all();
  EXPECT_EQ(request(second).status, 404);
  EXPECT_TRUE(media_files(folder_).empty());
  // release_all() dropped the unfinished hand-over as well, so there is nothing left to close.
  EXPECT_EQ(store_->close().error(), "no media copy open");
}

TEST_F(MediaServerTest, AFailedWriteDeletesTheCopyAndSaysWhy) {
  // The disk fills up: writes beyond the file-size limit fail (the signal would end the test).
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again without privileges.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ASSERT_TRUE(store_->open("video/mp4").ok());
  // 100 KiB against a limit of 64 KiB: the first part still fits, so the failure comes with a
  // partly written file on disk, and that file must be deleted.
  const auto bytes = random_bytes(100 * 1024, 4);
  auto written = store_->write(store_->pending_id(), bytes);
  ::setrlimit(RLIMIT_FSIZE, &before);
  // The old limit is back in force before this assertion, because a failed one leaves the test at
  // once and would take the small limit along into later tests.
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "failed to copy the media file: File too large");
  EXPECT_TRUE(media_files(folder_).empty());
  EXPECT_EQ(store_->close().error(), "no media copy open");

  // A chunk meant for a hand-over that was replaced never reaches the new one.
  ASSERT_TRUE(store_->open("video/mp4").ok());
  std::string old_id = store_->pending_id();
  // Opening again drops the unfinished copy and its file, so a single file remains although two
  // were opened.
  ASSERT_TRUE(store_->open("audio/mpeg").ok());
  EXPECT_EQ(store_->write(old_id, bytes).error(), "no media copy open");
  EXPECT_EQ(media_files(folder_).size(), 1u);

  // When the folder cannot be determined, the store passes on that reason and creates nothing.
  MediaStore nowhere([]() -> Result<fs::path> { return fail("unknown path"); });
  EXPECT_EQ(nowhere.open("video/mp4").error(), "failed to copy the media file: unknown path");
}

// The clean-up has to tell four entries apart: a copy in use, an abandoned copy, another kind of
// file and a folder. Only the abandoned copy, which has the copies' prefix but no holder, may
// disappear.
TEST_F(MediaServerTest, StartUpCleanUpRemovesOnlyCopiesNoProgramHolds) {
  const std::string held = hand_over(random_bytes(1000, 5), "audio/mpeg", 1000);
  std::ofstream(folder_ / "mirolune_media_0123456789abcdef0123456789abcdef") << "left by a crashed run";
  std::ofstream(folder_ / "mirolune_bg_video.bin") << "an export's upload";
  fs::create_directory(folder_ / "mirolune_yt");
  MediaStore::remove_leftovers(folder_);
  auto names = media_files(folder_);
  // Sorting makes the positions below dependable: bg comes before media, and media before yt.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "mirolune_bg_video.bin");
  EXPECT_EQ(names[1], "mirolune_media_" + server_->id_of(held));
  EXPECT_EQ(names[2], "mirolune_yt");
  EXPECT_EQ(request(held).status, 200);
}

// The descriptor this process holds on the file at `path`, or -1.
int descriptor_of(const fs::path& path) {
  // Files are recognised by device and inode together, since an inode number is unique only within
  // one device. Linux lists a process's open descriptors as numbered entries in /proc/self/fd, and
  // the loop tests each of them.
  struct stat want {};
  if (::stat(path.c_str(), &want) != 0) return -1;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    struct stat got {};
    // A descriptor that cannot be examined is passed over and does not end the search.
    if (::fstat(fd, &got) == 0 && got.st_dev == want.st_dev && got.st_ino == want.st_ino) return fd;
  }
  return -1;
}

// A disk that takes a chunk and then stands still: the unfinished copy's descriptor is turned into a pipe that
// nobody reads until let_go(), so a write into it is stuck until then.
class StuckDisk {
 public:
  explicit StuckDisk(const fs::path& copy) {
    int fd = descriptor_of(copy);
    EXPECT_GE(fd, 0) << copy;
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    read_end_ = ends[0];
    // dup2 keeps the descriptor's number but makes it refer to the pipe, so the store writes on
    // without noticing. The spare write end is closed afterwards: otherwise the reader would never
    // see the end of the data when the store closes its own.
    EXPECT_GE(::dup2(ends[1], fd), 0);
    ::close(ends[1]);
    // Without a reader after all (a test that fails early), the stuck write ends this way rather than never.
    watchdog_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      // wait_for returns false only if let_go_ is still unset after 30 seconds, so the flag
      // records that the time ran out and not the test released the write.
      if (!cv_.wait_for(lock, std::chrono::seconds(30), [this] { return let_go_; })) let_go_by_watchdog_ = true;
      lock.unlock();
      char buffer[65536];
      // Reads until 0, which a pipe gives once all write ends are closed. A result of -1, as after
      // a signal, is neither counted nor taken for the end.
      for (ssize_t n; (n = ::read(read_end_, buffer, sizeof buffer)) != 0;)
        if (n > 0) drained_ += static_cast<std::size_t>(n);
    });
  }
  // The thread finishes only when the store has closed the descriptor, so the copy must have been
  // dropped or closed before this object is destroyed.
  ~StuckDisk() {
    let_go();
    watchdog_.join();
    ::close(read_end_);
  }
  // Waits until a writer has filled the pipe: it is then stuck in its write.
  void wait_until_full() const {
    // Compares the bytes waiting in the pipe with its capacity. The caller has to write more than
    // the pipe holds, or it would never fill; the 1 MiB chunk below is far above the usual 64 KiB.
    const int capacity = ::fcntl(read_end_, F_GETPIPE_SZ);
    for (int held = 0; ::ioctl(read_end_, FIONREAD, &held) == 0 && held < capacity;) std::this_thread::yield();
  }
  void let_go() {
    // The flag is changed under the mutex so that the waiting thread cannot miss it. Calling this
    // several times does no harm, and drained() and the destructor both do so.
    std::lock_guard lock(mutex_);
    let_go_ = true;
    cv_.notify_all();
  }
  // Whether the writer was still stuck when the test let it go (not the watchdog).
  bool held_until_let_go() {
    std::lock_guard lock(mutex_);
    return !let_go_by_watchdog_;
  }
  // Everything written into the pipe, once its last writer has closed it.
  std::size_t drained() {
    let_go();
    watchdog_.join();
    // The destructor joins this member again, and joining a thread twice is an error; an empty
    // thread takes the place of the finished one.
    watchdog_ = std::thread([] {});
    return drained_;
  }

 private:
  int read_end_ = -1;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool let_go_ = false;
  bool let_go_by_watchdog_ = false;
  // Written by the watchdog thread without the mutex, so it may be read only after that thread has
  // been joined.
  std::size_t drained_ = 0;
  std::thread watchdog_;
};

TEST_F(MediaServerTest, AStuckDiskWriteHoldsUpNoOtherCopyNoReleaseAndNoNewHandOver) {
  // A write into a pipe without a reader then fails with an error instead of ending the whole test
  // program.
  std::signal(SIGPIPE, SIG_IGN);
  const auto played = random_bytes(200000, 8);
  const std::string playing = hand_over(played, "audio/mpeg", 65536);
  const std::string released = hand_over(random_bytes(1000, 9), "audio/mpeg", 1000);
  ASSERT_TRUE(store_->open("video/mp4").ok());
  const std::string stuck_id = store_->pending_id();
  StuckDisk disk(folder_ / ("mirolune_media_" + stuck_id));
  const auto chunk = random_bytes(1024 * 1024, 10);
  Result<void> written;
  std::atomic<bool> write_returned = false;
  // The write blocks, so it runs on a thread of its own. `written` may be read only after the
  // join; the atomic flag is what the test checks while the thread is still running.
  std::thread writer([&] {
    written = store_->write(stuck_id, chunk);
    write_returned = true;
  });
  disk.wait_until_full();

  // Another track's range read, a track's removal, the page's end and the next hand-over all go on meanwhile.
  Response range = request(playing, "bytes=1000-1999");
  EXPECT_EQ(range.status, 206);
  EXPECT_TRUE(range.body == std::string(played.begin() + 1000, played.begin() + 2000));
  EXPECT_TRUE(store_->release(server_->id_of(released)));
  // This also drops the copy whose write is stuck, and it has to return without waiting for that
  // write.
  store_->release_all();
  EXPECT_EQ(request(playing).status, 404);
  ASSERT_TRUE(store_->open("video/mp4").ok());
  const std::string next_id = store_->pending_id();
  // Shows that the steps above really ran during the stuck write and not after it. Checked before
  // the release, since the write may finish at any time from then on.
  EXPECT_FALSE(write_returned);
  EXPECT_TRUE(disk.held_until_let_go()) << "the store waited for the stuck write";

  // A signal cuts the stuck write short (as a child's end may), so the rest of the chunk goes in another write:
  // it still goes to the dropped copy's own file, whatever file the next hand-over opened meanwhile.
  struct sigaction interrupt {
  }, before{};
  // An empty handler and not SIG_IGN, because an ignored signal interrupts nothing. The flags are
  // zero, without SA_RESTART, so the blocked write returns early with what it has transferred so
  // far.
  interrupt.sa_handler = [](int) {};
  ::sigemptyset(&interrupt.sa_mask);
  ::sigaction(SIGUSR1, &interrupt, &before);
  ::pthread_kill(writer.native_handle(), SIGUSR1);

  // Let go, the write ends in its own dropped copy, and none of its bytes reach the next one.
  EXPECT_EQ(disk.drained(), chunk.size());
  writer.join();
  ::sigaction(SIGUSR1, &before, nullptr);
  // All the bytes went out, yet the writer is told that its copy no longer exists, because
  // release_all() dropped it meanwhile.
  EXPECT_EQ(written.error(), "no media copy open");
  const auto next = random_bytes(70000, 11);
  ASSERT_TRUE(store_->write(next_id, next).ok());
  auto closed = store_->close();
  ASSERT_TRUE(closed.ok());
  EXPECT_TRUE(request(server_->address_of(*closed)).body == std::string(next.begin(), next.end()));
  // Only the new copy is left, so neither the dropped one nor the released ones have left a file
  // behind.
  EXPECT_EQ(media_files(folder_), std::vector<std::string>{"mirolune_media_" + next_id});
}

// The start-up clean-up of a second program deletes every copy it finds unlocked; a copy must never be seen so.
TEST_F(MediaServerTest, AnotherRunsStartUpCleanUpNeverDeletesACopyBeingMade) {
  // Runs the clean-up in a tight loop against 2000 new copies, to hit the short moment between
  // creating a file and locking it. Both ways of making a copy take turns: the hand-over from the
  // page and make().
  std::atomic<bool> stop = false;
  std::thread other_run([&] {
    while (!stop) MediaStore::remove_leftovers(folder_);
  });
  std::vector<std::string> lost;
  // Five losses are enough to prove the fault, so the loop stops early.
  for (int i = 0; i < 2000 && lost.size() < 5; ++i) {
    if (i % 2 == 0) {
      ASSERT_TRUE(store_->open("video/mp4").ok());
      std::string id = store_->pending_id();
      // The store still has this copy open, so a missing file can only be the work of the other
      // thread.
      if (!fs::exists(folder_ / ("mirolune_media_" + id))) lost.push_back("hand-over " + id);
    } else {
      auto made = store_->make("audio/wav", ".wav", [](int fd) -> Result<void> {
        return ::write(fd, "RIFF", 4) == 4 ? Result<void>() : fail("write");
      });
      ASSERT_TRUE(made.ok()) << made.error();
      if (!fs::exists(*store_->path_of(*made))) lost.push_back("decoded sound " + *made);
      store_->release(*made);
    }
  }
  // The thread is joined before the results are judged and before TearDown() removes the folder it
  // is scanning.
  stop = true;
  other_run.join();
  // front() is evaluated only when the expectation fails, and then the list has at least one
  // entry.
  EXPECT_TRUE(lost.empty()) << lost.size() << " live copies deleted, first " << lost.front();
}

}  // namespace
}  // namespace mirolune::shell
