#include "shell/support/media_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace mirolune::shell {

namespace {

std::string system_text(int error) { return std::generic_category().message(error); }

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '+' ||
         c == '-' || c == '_';
}

// Creates a copy's file at `path`, 0600, never over an existing file or through a link. It is locked until it is
// deleted, and locked before its name appears: it is made without a name, locked, and only then linked under
// `path`. The start-up clean-up of another run deletes every copy it finds unlocked, so it never sees one unlocked.
Result<int> create_copy_file(const std::filesystem::path& path) {
  int fd = ::open(path.parent_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return fail("failed to copy the media file: " + system_text(errno));
  std::string error;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = "failed to lock the media copy: " + system_text(errno);
  } else {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
      error = "failed to copy the media file: " + system_text(errno);
  }
  if (error.empty()) return fd;
  ::close(fd);
  return fail(std::move(error));
}

void delete_copy_file(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("failed to copy the media file: " + system_text(n < 0 ? errno : ENOSPC));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

std::string random_hex(std::size_t bytes) {
  if (sodium_init() < 0) std::abort();  // no random source: nothing unguessable either
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  return hex;
}

std::string media_content_type(std::string_view page_type) {
  auto slash = page_type.find('/');
  bool plain = slash != std::string_view::npos && slash > 0 && slash + 1 < page_type.size() &&
               page_type.size() <= 100 && page_type.find('/', slash + 1) == std::string_view::npos;
  for (char c : page_type)
    if (c != '/' && !is_token_char(c)) plain = false;
  return plain ? std::string(page_type) : std::string("application/octet-stream");
}

MediaCopy::MediaCopy(int fd, std::uint64_t size, std::string content_type)
    : fd_(fd), size_(size), content_type_(std::move(content_type)) {}

MediaCopy::~MediaCopy() { ::close(fd_); }

Result<std::size_t> MediaCopy::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  for (;;) {
    ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail("failed to read the media copy: " + system_text(errno));
  }
}

// The unfinished copy. Whoever writes into it holds it, so its descriptor stays open (and its number is not
// given to another file) until that write is over, even when the copy is dropped meanwhile.
struct MediaStore::Pending {
  Pending(int fd, std::filesystem::path path, std::string id, std::string content_type)
      : path(std::move(path)), id(std::move(id)), content_type(std::move(content_type)), fd(fd) {}
  ~Pending() {
    if (fd >= 0) ::close(fd);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  const std::filesystem::path path;
  const std::string id;
  const std::string content_type;
  std::mutex writing;      // one write, or the close, at a time; guards fd and size
  int fd;                  // -1 once the finished copy has it
  std::uint64_t size = 0;  // the bytes written
};

MediaStore::MediaStore(std::function<Result<std::filesystem::path>()> folder) : folder_(std::move(folder)) {}

MediaStore::~MediaStore() { release_all(); }

std::shared_ptr<MediaStore::Pending> MediaStore::take_pending() {
  std::lock_guard lock(mutex_);
  return std::exchange(pending_, nullptr);
}

Result<void> MediaStore::open(std::string_view content_type) {
  if (auto earlier = take_pending()) delete_copy_file(earlier->path);
  auto folder = folder_();
  if (!folder) return fail("failed to copy the media file: " + folder.error());
  std::string id = random_hex(16);
  std::filesystem::path path = *folder / (std::string(kFilePrefix) + id);
  auto fd = create_copy_file(path);
  if (!fd) return std::move(fd).take_error();
  auto pending = std::make_shared<Pending>(*fd, std::move(path), std::move(id), media_content_type(content_type));
  {
    std::lock_guard lock(mutex_);
    std::swap(pending_, pending);
  }
  // `pending` is now an earlier copy only if another hand-over was opened meanwhile: it goes as well.
  if (pending) delete_copy_file(pending->path);
  return {};
}

std::string MediaStore::pending_id() const {
  std::lock_guard lock(mutex_);
  return pending_ ? pending_->id : std::string();
}

Result<void> MediaStore::write(std::string_view id, std::span<const std::uint8_t> chunk) {
  std::shared_ptr<Pending> pending;
  {
    std::lock_guard lock(mutex_);
    if (!pending_ || pending_->id != id) return fail("no media copy open");
    pending = pending_;
  }
  Result<void> written;
  {
    std::lock_guard writing(pending->writing);
    if (pending->fd < 0) return fail("no media copy open");  // finished meanwhile
    written = write_all(pending->fd, chunk);
    if (written) pending->size += chunk.size();
  }
  std::unique_lock lock(mutex_);
  // Dropped while the chunk was written (a new hand-over, the page gone): that write went nowhere else.
  if (pending_ != pending) return fail("no media copy open");
  if (written) return {};
  pending_.reset();
  lock.unlock();
  delete_copy_file(pending->path);
  return written;
}

Result<std::string> MediaStore::close() {
  std::shared_ptr<Pending> pending;
  {
    std::lock_guard lock(mutex_);
    if (!pending_) return fail("no media copy open");
    pending = pending_;
  }
  int fd = -1;
  std::uint64_t size = 0;
  {
    std::lock_guard writing(pending->writing);
    fd = std::exchange(pending->fd, -1);
    size = pending->size;
  }
  if (fd < 0) return fail("no media copy open");
  auto copy = std::make_shared<const MediaCopy>(fd, size, pending->content_type);
  std::lock_guard lock(mutex_);
  // Dropped meanwhile: its file is deleted already, and `copy` closes it.
  if (pending_ != pending) return fail("no media copy open");
  pending_.reset();
  copies_[pending->id] = Finished{std::move(copy), pending->path};
  return pending->id;
}

void MediaStore::abandon() {
  if (auto pending = take_pending()) delete_copy_file(pending->path);
}

bool MediaStore::release(std::string_view id) {
  Finished finished;
  {
    std::lock_guard lock(mutex_);
    auto it = copies_.find(id);
    if (it == copies_.end()) return false;
    finished = std::move(it->second);
    copies_.erase(it);
  }
  delete_copy_file(finished.path);
  return true;  // the file closes once no response reads it any more
}

void MediaStore::release_all() {
  std::shared_ptr<Pending> pending;
  std::map<std::string, Finished, std::less<>> copies;
  {
    std::lock_guard lock(mutex_);
    ++releases_;
    pending = std::exchange(pending_, nullptr);
    copies.swap(copies_);
  }
  if (pending) delete_copy_file(pending->path);
  for (const auto& [id, finished] : copies) delete_copy_file(finished.path);
}

std::shared_ptr<const MediaCopy> MediaStore::find(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = copies_.find(id);
  return it == copies_.end() ? nullptr : it->second.copy;
}

std::optional<std::filesystem::path> MediaStore::path_of(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = copies_.find(id);
  if (it == copies_.end()) return std::nullopt;
  return it->second.path;
}

Result<std::string> MediaStore::make(std::string_view content_type, std::string_view suffix,
                                     const std::function<Result<void>(int fd)>& fill) {
  auto folder = folder_();
  if (!folder) return fail("failed to copy the media file: " + folder.error());
  std::uint64_t releases = 0;
  {
    std::lock_guard lock(mutex_);
    releases = releases_;
  }
  std::string id = random_hex(16);
  std::filesystem::path path = *folder / (std::string(kFilePrefix) + id + std::string(suffix));
  auto created = create_copy_file(path);
  if (!created) return std::move(created).take_error();
  int fd = *created;
  auto discard = [&](Error error) -> Result<std::string> {
    ::close(fd);
    delete_copy_file(path);
    return error;
  };
  if (auto filled = fill(fd); !filled) return discard(std::move(filled).take_error());
  struct stat info {};
  if (::fstat(fd, &info) != 0) return discard(fail("failed to copy the media file: " + system_text(errno)));
  auto copy =
      std::make_shared<const MediaCopy>(fd, static_cast<std::uint64_t>(info.st_size), media_content_type(content_type));
  {
    std::lock_guard lock(mutex_);
    if (releases_ == releases) {
      copies_[id] = Finished{std::move(copy), path};
      return id;
    }
  }
  // Every copy was released while it was made: the page that asked is gone. `copy` closes the file.
  delete_copy_file(path);
  return fail("the page was closed");
}

void MediaStore::remove_leftovers(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (!name.starts_with(kFilePrefix) || !entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // A copy a running program holds stays; the lock goes with the file once it is deleted.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) std::filesystem::remove(entry.path(), ec);
    ::close(fd);
  }
}

}  // namespace mirolune::shell
