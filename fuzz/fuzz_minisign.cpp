// Minisign public keys and signatures as an update package brings them. The input is a signature text, then
// a NUL byte, then the package; it is checked against a fixed key, so only a real signature may pass.
#include <cstring>

#include "fuzz_support.h"
#include "shell/updater/updater.h"

namespace {

constexpr const char* kPublicKey =
    "untrusted comment: minisign public key 5C6C3159263E484E\n"
    "RWROSD4mWTFsXPRUhxTn8FEXitti+dIxNDeLlQX0deDnbbpErpYFPRRf\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = mirolune::fuzz::as_text(data, size);
  (void)mirolune::updater::parse_public_key(text);

  static const auto key = mirolune::updater::parse_public_key(kPublicKey);
  if (!key) __builtin_trap();
  auto cut = text.find('\0');
  std::string_view signature = text.substr(0, cut);
  mirolune::Bytes package;
  if (cut != std::string_view::npos) package.assign(data + cut + 1, data + size);
  (void)mirolune::updater::verify_signature(*key, signature, package);
  return 0;
}
