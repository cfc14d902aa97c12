// The path a save dialog answers when the typed name lacks the chosen file type's extension.
#pragma once

#include <string>
#include <vector>

namespace mirolune::shell {

struct SavePath {
  std::string path;
  // The added extension names a file that already exists: the dialog asked about the typed name only,
  // so replacing that file must be confirmed first.
  bool replaces_unconfirmed = false;
};

// A name that does not already end in one of `extensions` (the chosen file type's, without the dot; any
// letter case) gets the first of them. A dot elsewhere in the name ("Mr. Brightside", "song v1.2") is part
// of the name, not an extension of this type.
SavePath complete_save_path(const std::string& chosen, const std::vector<std::string>& extensions);

}  // namespace mirolune::shell
