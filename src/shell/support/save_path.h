// The path a save dialog answers, with the chosen file type's extension added to a name that lacks it.
#pragma once

#include <string>
#include <vector>

namespace mirolune::shell {

struct SavePath {
  std::string path;
  // `path` names a file (or link) that already exists: replacing it must be confirmed first.
  bool replaces = false;
};

// A name that does not already end in one of `extensions` (the chosen file type's, without the dot; any
// letter case) gets the first of them. A dot elsewhere in the name ("Mr. Brightside", "song v1.2") is part
// of the name, not an extension of this type.
SavePath complete_save_path(const std::string& chosen, const std::vector<std::string>& extensions);

}  // namespace mirolune::shell
