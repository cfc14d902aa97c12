// The page scripts the shell injects, compiled in from src/shell/scripts.
#pragma once

namespace mirolune::shell {

// The IPC object, at document start in the main frame.
const char* ipc_script();
// The link handling, when the document is ready.
const char* link_script();

}  // namespace mirolune::shell
