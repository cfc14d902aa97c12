/*
 * Embeds the page scripts in the program's read-only data at assembly time and returns them as C
 * strings, so no script file is read at run time.
 */
#include "shell/scripts.h"

#ifndef MIROLUNE_SHELL_SCRIPTS
#error "MIROLUNE_SHELL_SCRIPTS is the folder of the injected scripts"
#endif

// Each script as a NUL-terminated text in read-only data.
#define MIROLUNE_EMBED_TEXT(symbol, file)                                                                             \
  asm(".section .rodata.mirolune_scripts,\"a\"\n.global " #symbol "\n" #symbol ":\n.incbin \"" MIROLUNE_SHELL_SCRIPTS \
      "/" file "\"\n.byte 0\n.previous\n");                                                                           \
  extern "C" const char symbol[];

// The assembler reads the file, so the compiler's own dependency output does not list it.
MIROLUNE_EMBED_TEXT(mirolune_ipc_js, "ipc.js")
MIROLUNE_EMBED_TEXT(mirolune_links_js, "links.js")

namespace mirolune::shell {

// Static storage, never freed; create_window puts the key into its own copy.
const char* ipc_script() { return mirolune_ipc_js; }
const char* link_script() { return mirolune_links_js; }

}  // namespace mirolune::shell
