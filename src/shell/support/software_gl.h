// Machines without a GPU driver (a virtual machine, a bare X server) draw GL with Mesa's software rasterizer.
// There the web engine's GPU painting ends the page now and then: its GPU painting threads and accelerated
// canvases each hold a GL context of their own beside the compositor's, and the page ended on a failed check in
// the engine's GPU resource cache or a fault inside the rasterizer while the compositor drew. On such a machine
// the program has the engine paint on the CPU (layers and canvases), where that code is not run; the rasterizer's
// "GPU" is the CPU anyway. Can go when the engine no longer fails so.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirolune::shell {

// What this machine offers the engine's web process of a DRM render node (/dev/dri/renderD*).
enum class RenderNode {
  kNone,      // there is none
  kUnusable,  // there is one, but it does not open or no GBM device can be made on it
  kOpened,    // a GBM device was made on it
};

// The two roads by which the engine's web process makes its EGL display.
enum class GlRoad {
  kRenderNode,   // GBM on the render node
  kSurfaceless,  // Mesa's windowless platform
};

// GL_RENDERER the engine will draw with: the answer of `renderer_on` for the road the web process takes, through
// the render node where a GBM device opens on it and without a window otherwise. The other road is not asked: on
// a machine whose GPU driver brings its own EGL, the windowless platform may answer with Mesa's software
// rasterizer while the engine draws on the GPU.
std::string engine_gl_renderer(RenderNode render_node, const std::function<std::string(GlRoad)>& renderer_on);

// Whether a GL_RENDERER string names a software rasterizer (llvmpipe, softpipe, the classic swrast).
bool is_software_renderer(std::string_view gl_renderer);

// The engine's environment variables (name, value) for drawing on a machine whose GL is software; a variable
// the user already set is left as it is.
const std::vector<std::pair<const char*, const char*>>& software_drawing_environment();

}  // namespace mirolune::shell
