#include "shell/support/software_gl.h"

#include <array>

namespace mirolune::shell {

std::string engine_gl_renderer(RenderNode render_node, const std::function<std::string(GlRoad)>& renderer_on) {
  return renderer_on(render_node == RenderNode::kOpened ? GlRoad::kRenderNode : GlRoad::kSurfaceless);
}

bool is_software_renderer(std::string_view gl_renderer) {
  // Mesa names its rasterizers at the start ("llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe",
  // "Software Rasterizer"); a hardware driver built with LLVM ("AMD Radeon ... (radeonsi, LLVM 15.0.6)") is not
  // one of them.
  constexpr std::array<std::string_view, 3> kSoftware = {"llvmpipe", "softpipe", "Software Rasterizer"};
  for (std::string_view name : kSoftware)
    if (gl_renderer.starts_with(name)) return true;
  return false;
}

const std::vector<std::pair<const char*, const char*>>& software_drawing_environment() {
  static const std::vector<std::pair<const char*, const char*>> kEnvironment = {
      // Page layers painted by the CPU instead of the engine's GPU painting threads.
      {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"},
  };
  return kEnvironment;
}

}  // namespace mirolune::shell
