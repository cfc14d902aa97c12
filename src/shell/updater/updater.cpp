/*
 * Looks up a manifest, compares its version with the running one and, in a separate call,
 * downloads the package and puts it in the target's place. The offer made by the check carries the
 * manifest, whose address and signature the install uses later. The key is parsed before anything
 * is downloaded, and the package stays in memory until its signature has been verified, so no
 * unverified byte of it is written to the target's folder. The first step that fails ends the
 * operation with its error.
 */
#include "shell/updater/updater.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

namespace mirolune::updater {

namespace {

std::string errno_text(int err) { return std::strerror(err); }

bool is_digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// A leading zero is refused ("0" passes, "01" does not), and so is a number too large for an
// unsigned.
std::optional<unsigned> parse_number(std::string_view s) {
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Empty pieces are kept, so "1..2" gives "1", "" and "2" and callers can refuse it; an empty text
// gives one empty piece. The pieces are views into `s`, whose text must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    auto at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

std::optional<Bytes> base64_decode(std::string_view text) {
  if (text.empty()) return Bytes{};  // the decoder may not be handed the null buffer of an empty vector
  Bytes out(text.size());
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder stops at the first foreign character and still reports
  // success, so the end has to be compared with the text's own. The output buffer is large enough
  // because base64 shrinks when decoded.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// minisign shows a key id as the hex of its eight bytes read as a little-endian number.
std::string key_id_text(const std::array<std::uint8_t, 8>& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The last byte comes first: bytes 01 02 03 04 05 06 07 08 are shown as 0807060504030201.
  for (int i = 7; i >= 0; --i) {
    out.push_back(kHex[id[i] >> 4]);
    out.push_back(kHex[id[i] & 15]);
  }
  return out;
}

// A file text given directly or as base64 of itself: the lines without "\r".
std::vector<std::string> file_lines(std::string_view text) {
  // A bare key line is valid base64 too, but does not decode to a text with the comment at its
  // start, so it is kept as given. Empty lines at the end are dropped because the callers check
  // for an exact number of lines.
  std::string body(text);
  if (!body.starts_with("untrusted comment:")) {
    auto decoded = base64_decode(text);
    std::string_view view = decoded ? std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size())
                                    : std::string_view();
    if (view.starts_with("untrusted comment:")) body = std::string(view);
  }
  std::vector<std::string> lines;
  for (auto line : split(body, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool sodium_ready() {
  // sodium_init answers 1 when the library was already started, so only a negative answer is a
  // failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

// -- versions

Result<Version> parse_version(std::string_view text) {
  std::string_view s = text;
  if (s.starts_with('v')) s.remove_prefix(1);
  // Build metadata is cut off before the dash is looked for, since it may contain one: "1.2.3+a-b"
  // is a release, not a pre-release. "v1.2.3-rc.1+5" becomes 1.2.3 with `pre` "rc.1".
  if (auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);
  Version v;
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(s.substr(dash + 1));
    s = s.substr(0, dash);
    if (v.pre.empty()) return fail("not a version: " + std::string(text));
    for (auto id : split(v.pre, '.'))
      if (id.empty() || id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                            std::string_view::npos)
        return fail("not a version: " + std::string(text));
  }
  auto parts = split(s, '.');
  if (parts.size() != 3) return fail("not a version: " + std::string(text));
  auto major = parse_number(parts[0]), minor = parse_number(parts[1]), patch = parse_number(parts[2]);
  if (!major || !minor || !patch) return fail("not a version: " + std::string(text));
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  auto three = [](unsigned x, unsigned y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = three(a.major, b.major)) return c;
  if (int c = three(a.minor, b.minor)) return c;
  if (int c = three(a.patch, b.patch)) return c;
  // A release ranks above its pre-releases; pre-release identifiers compare one by one.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  auto ia = split(a.pre, '.'), ib = split(b.pre, '.');
  // "rc.2" ranks below "rc.10": the words are equal, and "2" has fewer digits than "10". Comparing
  // lengths instead of values lets a number have more digits than an integer type could hold.
  for (std::size_t i = 0; i < ia.size() && i < ib.size(); ++i) {
    bool na = is_digits(ia[i]), nb = is_digits(ib[i]);
    if (na && nb) {
      // Numeric identifiers compare by length first, then digit by digit.
      if (ia[i].size() != ib[i].size()) return ia[i].size() < ib[i].size() ? -1 : 1;
    } else if (na != nb) {
      // A number ranks below a word, so "alpha.1" comes before "alpha.beta".
      return na ? -1 : 1;
    }
    if (int c = ia[i].compare(ib[i])) return c < 0 ? -1 : 1;
  }
  // When all shared identifiers are equal, the longer list ranks higher: "rc" comes before "rc.1".
  return three(static_cast<unsigned>(ia.size()), static_cast<unsigned>(ib.size()));
}

std::string version_text(const config::SemVer& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

// -- the manifest

std::string_view platform_key() {
#if defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-x86_64";
#endif
}

Result<Manifest> parse_manifest(std::string_view body, std::string_view platform) {
  // With exceptions turned off, malformed text yields a discarded value, which the next line turns
  // into an error.
  Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return fail("the update manifest is not a JSON object");
  auto text_field = [&](const Json& o, const char* key) -> std::optional<std::string> {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  Manifest m;
  auto version = text_field(json, "version");
  if (!version) return fail("the update manifest has no `version`");
  if (auto parsed = parse_version(*version); !parsed)
    return fail("the update manifest's `version` is " + parsed.error());
  m.version = *version;
  m.notes = text_field(json, "notes");
  m.pub_date = text_field(json, "pub_date");
  auto platforms = json.find("platforms");
  // The key is tested before it is used with [], which would otherwise insert a missing platform
  // into the JSON that is kept in `raw`.
  if (platforms == json.end() || !platforms->is_object() || !platforms->contains(platform) ||
      !(*platforms)[std::string(platform)].is_object())
    return fail("the update manifest has no entry for " + std::string(platform));
  const Json& entry = (*platforms)[std::string(platform)];
  auto url = text_field(entry, "url");
  auto signature = text_field(entry, "signature");
  if (!url || url->empty()) return fail("the update manifest's entry for " + std::string(platform) + " has no `url`");
  if (!signature || signature->empty())
    return fail("the update manifest's entry for " + std::string(platform) + " has no `signature`");
  m.url = *url;
  m.signature = *signature;
  // Moved last, because `entry` refers into `json`.
  m.raw = std::move(json);
  return m;
}

// -- signatures

Result<PublicKey> parse_public_key(std::string_view text) {
  auto lines = file_lines(text);
  std::string key_line;
  if (lines.size() == 2 && lines[0].starts_with("untrusted comment:"))
    key_line = lines[1];
  else if (lines.size() == 1)
    key_line = lines[0];
  else
    return fail("the update key is not a minisign public key");
  auto raw = base64_decode(key_line);
  // The 42 bytes are a two-letter algorithm, the eight-byte key id and the 32-byte key, which sets
  // the offsets 2 and 10 below.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return fail("the update key is not a minisign public key");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<void> verify_signature(const PublicKey& key, std::string_view signature, const Bytes& package) {
  if (!sodium_ready()) return fail("the signature library cannot start");
  auto lines = file_lines(signature);
  // The four lines are the untrusted comment, the package's signature, the trusted comment, and a
  // second signature over the first one and that comment.
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with("trusted comment: "))
    return fail("the update's signature is not a minisign signature");
  auto sig = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  // The first signature's 74 bytes are two for the algorithm, eight for the key id and 64 for the
  // signature itself.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return fail("the update's signature is not a minisign signature");
  std::array<std::uint8_t, 8> signed_by;
  std::memcpy(signed_by.data(), sig->data() + 2, 8);
  // The id only serves to name a wrong key clearly; the proof is the signature check that follows.
  if (signed_by != key.key_id)
    return fail("the update is signed with key " + key_id_text(signed_by) + ", not with the configured key " +
                key_id_text(key.key_id));
  const std::uint8_t* ed = sig->data() + 10;
  bool good = false;
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd') {
    good = crypto_sign_verify_detached(ed, package.data(), package.size(), key.key.data()) == 0;
  } else if ((*sig)[0] == 'E' && (*sig)[1] == 'D') {
    // "ED" signs the package's 64-byte BLAKE2b hash, where "Ed" signs the package itself.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash;
    crypto_generichash(hash.data(), hash.size(), package.data(), package.size(), nullptr, 0);
    good = crypto_sign_verify_detached(ed, hash.data(), hash.size(), key.key.data()) == 0;
  } else {
    return fail("the update's signature uses an unknown algorithm");
  }
  if (!good) return fail("the update's signature does not match the package");
  // The trusted comment is bound to the signature: a changed comment is a forged signature.
  std::string_view comment = std::string_view(lines[2]).substr(std::strlen("trusted comment: "));
  // The signed message is the 64 raw signature bytes followed by the comment without its "trusted
  // comment: " prefix; another order or the prefix left in would make every genuine signature
  // fail.
  Bytes global_message(ed, ed + crypto_sign_BYTES);
  global_message.insert(global_message.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), global_message.data(), global_message.size(), key.key.data()) != 0)
    return fail("the update's signature has a forged trusted comment");
  return {};
}

// -- downloads

Result<Bytes> fetch(const std::string& url, const FetchLimits& limits, const FetchObserver& observer) {
  HttpGet get;
  get.user_agent = "mirolune-updater";
  get.connect_seconds = limits.connect_seconds;
  get.total_seconds = limits.total_seconds;
  get.max_bytes = limits.max_bytes;
  get.too_large = "larger than " + std::to_string(limits.max_bytes) + " bytes";
  get.stall_seconds = 60;
  get.started = observer.started;
  get.chunk = observer.chunk;
  return http_fetch(url, get);
}

// -- the two operations

Result<std::optional<Offer>> check_for_update(const std::string& endpoint, const config::SemVer& current) {
  auto body = fetch(endpoint, kManifestLimits);
  if (!body) return std::move(body).take_error();
  auto manifest =
      parse_manifest(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()), platform_key());
  if (!manifest) return std::move(manifest).take_error();
  // Read without a check because parse_manifest refuses a version that does not parse.
  Version offered = *parse_version(manifest->version);
  Version running{current.major, current.minor, current.patch, {}};
  // The running version carries no pre-release part, so 1.4.0 is not offered 1.4.0-rc.1, nor 1.4.0
  // again. An empty optional means success with nothing newer.
  if (compare_versions(offered, running) <= 0) return std::optional<Offer>();
  return std::optional<Offer>(Offer{version_text(current), std::move(*manifest)});
}

Json offer_json(const Offer& offer, std::uint32_t rid) {
  const Manifest& m = offer.manifest;
  // A missing date or note is sent as null, so the keys are there either way.
  return Json{{"rid", rid},
              {"currentVersion", offer.current_version},
              {"version", m.version},
              {"date", m.pub_date ? Json(*m.pub_date) : Json()},
              {"body", m.notes ? Json(*m.notes) : Json()},
              {"rawJson", m.raw}};
}

Result<void> download_and_install(const Offer& offer, std::string_view pubkey, const std::filesystem::path& target,
                                  const ProgressSink& sink) {
  // A bad key ends the call before anything is downloaded or reported.
  auto key = parse_public_key(pubkey);
  if (!key) return std::move(key).take_error();
  FetchObserver observer;
  observer.started = [&](std::optional<std::uint64_t> length) {
    Json data = Json::object();
    // Without a known length `data` stays an empty object.
    if (length) data["contentLength"] = *length;
    sink(Json{{"event", "Started"}, {"data", data}});
  };
  // The transfer's small chunks are reported in steps of at least 256 KiB, so the page is not flooded.
  constexpr std::size_t kReportStep = 256 * 1024;
  std::size_t unreported = 0;
  auto report = [&] {
    if (unreported > 0) sink(Json{{"event", "Progress"}, {"data", {{"chunkLength", unreported}}}});
    unreported = 0;
  };
  observer.chunk = [&](std::size_t n) {
    // Chunks of 100 KiB are reported as 300 KiB after every third one. The count restarts at zero
    // each time, so the reported lengths add up to the bytes received.
    unreported += n;
    if (unreported >= kReportStep) report();
  };
  auto package = fetch(offer.manifest.url, kPackageLimits, observer);
  if (!package) return std::move(package).take_error();
  // Sends the remainder below one step. "Finished" ends the transfer only: verification and
  // installation come after it and can still fail.
  report();
  sink(Json{{"event", "Finished"}});
  if (auto verified = verify_signature(*key, offer.manifest.signature, *package); !verified)
    return std::move(verified).take_error();
  return replace_file_atomically(target, *package);
}

Result<void> replace_file_atomically(const std::filesystem::path& target, const Bytes& bytes) {
  std::string prefix = "failed to install the update over " + target.string() + ": ";
  struct stat old_stat {};
  mode_t mode = 0755;
  // An existing target's permission bits are carried over; 0755 serves when there is none. They
  // have to be set explicitly because mkstemp creates its file for the owner alone.
  if (::stat(target.c_str(), &old_stat) == 0) mode = old_stat.st_mode & 07777;
  // The temporary file sits beside the target because a rename works only within one file system.
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  // mkstemp writes the chosen name over the X's, so it needs a writable buffer ending in a null.
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return fail(prefix + errno_text(errno));
  // The error number is passed in by value, as closing and unlinking may change errno before the
  // message is built.
  auto give_up = [&](int err) {
    ::close(fd);
    ::unlink(name.data());
    return fail(prefix + errno_text(err));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of what it is given, so `done` advances by the count returned.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return give_up(errno);
    done += static_cast<std::size_t>(n);
  }
  // The contents are flushed before the rename; otherwise a crash could leave the target's name on
  // a file whose data never reached the disk.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return give_up(errno);
  // Handled apart from give_up, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(name.data());
    return fail(prefix + errno_text(err));
  }
  // The name switches in one step, so whoever opens the target finds either the old file or the
  // complete new one.
  if (::rename(name.data(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(name.data());
    return fail(prefix + errno_text(err));
  }
  // The rename itself reaches the disk with the folder.
  int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  // The target is already replaced here, so a folder that cannot be opened or flushed does not
  // turn the result into a failure.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace mirolune::updater
