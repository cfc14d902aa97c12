// The path a save dialog answers when the typed name has no extension.
#pragma once

#include <string>
#include <string_view>

namespace mirolune::shell {

struct SavePath {
  std::string path;
  // The added extension names a file that already exists: the dialog asked about the typed name only,
  // so replacing that file must be confirmed first.
  bool replaces_unconfirmed = false;
};

// A name typed without an extension gets `extension` (the chosen file type's first one, without the dot).
SavePath complete_save_path(const std::string& chosen, std::string_view extension);

}  // namespace mirolune::shell
