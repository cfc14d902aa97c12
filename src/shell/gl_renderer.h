// The name of the GL renderer the web engine will draw with on this machine.
#pragma once

#include <string>

namespace mirolune::shell {

// GL_RENDERER of an OpenGL ES context made the way the engine's web process makes its own, without a window:
// through GBM on the machine's DRM render node where one opens, through Mesa's surfaceless platform otherwise
// (see engine_gl_renderer). Empty when no context can be made. Needs no display connection and may run on any
// thread; takes about a tenth of a second with a software rasterizer.
std::string gl_renderer();

}  // namespace mirolune::shell
