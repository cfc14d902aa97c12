#include "shell/support/media_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace mirolune::shell {

namespace {

std::string system_text(int error) { return std::generic_category().message(error); }

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '+' ||
         c == '-' || c == '_';
}

// Creates a copy's file, 0600, never over an existing file or through a link. It is locked until it is deleted:
// the start-up clean-up of another run leaves a locked copy alone.
Result<int> create_copy_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail("failed to copy the media file: " + system_text(errno));
  ::flock(fd, LOCK_EX | LOCK_NB);
  return fd;
}

void delete_copy_file(int fd, const std::filesystem::path& path) {
  ::close(fd);
  std::error_code ec;
  std::filesystem::remove(path, ec);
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

MediaStore::MediaStore(std::function<Result<std::filesystem::path>()> folder) : folder_(std::move(folder)) {}

MediaStore::~MediaStore() { release_all(); }

void MediaStore::drop_pending() {
  if (!pending_) return;
  delete_copy_file(pending_->fd, pending_->path);
  pending_.reset();
}

Result<void> MediaStore::open(std::string_view content_type) {
  auto folder = folder_();
  if (!folder) return fail("failed to copy the media file: " + folder.error());
  std::lock_guard lock(mutex_);
  drop_pending();
  Pending pending;
  pending.id = random_hex(16);
  pending.content_type = media_content_type(content_type);
  pending.path = *folder / (std::string(kFilePrefix) + pending.id);
  auto fd = create_copy_file(pending.path);
  if (!fd) return std::move(fd).take_error();
  pending.fd = *fd;
  pending_ = std::move(pending);
  return {};
}

std::string MediaStore::pending_id() const {
  std::lock_guard lock(mutex_);
  return pending_ ? pending_->id : std::string();
}

Result<void> MediaStore::write(std::string_view id, std::span<const std::uint8_t> chunk) {
  std::lock_guard lock(mutex_);
  if (!pending_ || pending_->id != id) return fail("no media copy open");
  std::size_t done = 0;
  while (done < chunk.size()) {
    ssize_t n = ::write(pending_->fd, chunk.data() + done, chunk.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string text = "failed to copy the media file: " + system_text(n < 0 ? errno : ENOSPC);
      drop_pending();
      return fail(std::move(text));
    }
    done += static_cast<std::size_t>(n);
  }
  pending_->size += chunk.size();
  return {};
}

Result<std::string> MediaStore::close() {
  std::lock_guard lock(mutex_);
  if (!pending_) return fail("no media copy open");
  Pending done = std::move(*pending_);
  pending_.reset();
  auto copy = std::make_shared<const MediaCopy>(done.fd, done.size, std::move(done.content_type));
  copies_[done.id] = Finished{std::move(copy), std::move(done.path)};
  return done.id;
}

bool MediaStore::release(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto it = copies_.find(id);
  if (it == copies_.end()) return false;
  std::error_code ec;
  std::filesystem::remove(it->second.path, ec);
  copies_.erase(it);  // the file closes once no response reads it any more
  return true;
}

void MediaStore::release_all() {
  std::lock_guard lock(mutex_);
  ++releases_;
  drop_pending();
  std::error_code ec;
  for (const auto& [id, finished] : copies_) std::filesystem::remove(finished.path, ec);
  copies_.clear();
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
  auto discard = [&] { delete_copy_file(fd, path); };
  if (auto filled = fill(fd); !filled) {
    discard();
    return std::move(filled).take_error();
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    std::string text = "failed to copy the media file: " + system_text(errno);
    discard();
    return fail(std::move(text));
  }
  std::lock_guard lock(mutex_);
  if (releases_ != releases) {
    discard();
    return fail("the page was closed");
  }
  auto copy =
      std::make_shared<const MediaCopy>(fd, static_cast<std::uint64_t>(info.st_size), media_content_type(content_type));
  copies_[id] = Finished{std::move(copy), std::move(path)};
  return id;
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
