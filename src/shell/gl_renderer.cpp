/*
 * Probes EGL for the renderer's name with a short-lived, windowless OpenGL ES 2 context. The entry
 * point opens a render node first, then passes its state and a probing callback to
 * engine_gl_renderer, which names the road to try. Each probe initializes and terminates its own
 * display, while the GBM device stays open around the probing because the GBM display is built on
 * it. Failures along the way end as an empty string.
 */
#include "shell/gl_renderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <fcntl.h>
#include <gbm.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

#include "shell/support/software_gl.h"

namespace mirolune::shell {

namespace {

// Compares whole space-separated names, so a longer extension name that merely contains `name`
// does not match.
bool has_client_extension(std::string_view name) {
  const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (extensions == nullptr) return false;
  std::string_view list = extensions;
  for (std::size_t start = 0; start < list.size();) {
    // The last name has no space after it, so npos is cut to the list's size: in "A BC" the ends
    // are 1 and 4, and start becomes 5, which ends the loop.
    std::size_t end = std::min(list.find(' ', start), list.size());
    if (list.substr(start, end - start) == name) return true;
    start = end + 1;
  }
  return false;
}

// The machine's first DRM render node that opens with a GBM device on it, as the engine's web process takes it.
class RenderNodeDevice {
 public:
  RenderNodeDevice() {
    std::error_code ec;
    std::vector<std::filesystem::path> nodes;
    for (std::filesystem::directory_iterator it("/dev/dri", ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
      if (it->path().filename().string().starts_with("renderD")) nodes.push_back(it->path());
    std::ranges::sort(nodes);
    // Stays so unless a node below opens with a device; kNone is left for a machine where no node
    // was found.
    if (!nodes.empty()) state_ = RenderNode::kUnusable;
    for (const auto& node : nodes) {
      fd_ = open(node.c_str(), O_RDWR | O_CLOEXEC);
      if (fd_ < 0) continue;
      device_ = gbm_create_device(fd_);
      if (device_ != nullptr) {
        state_ = RenderNode::kOpened;
        return;
      }
      close(fd_);
      // Reset so that the destructor does not close the same descriptor again when no later node
      // opens.
      fd_ = -1;
    }
  }
  ~RenderNodeDevice() {
    // The device works through fd_, so it goes first.
    if (device_ != nullptr) gbm_device_destroy(device_);
    if (fd_ >= 0) close(fd_);
  }
  RenderNodeDevice(const RenderNodeDevice&) = delete;
  RenderNodeDevice& operator=(const RenderNodeDevice&) = delete;

  RenderNode state() const { return state_; }

  EGLDisplay display() const {
    if (device_ == nullptr ||
        !(has_client_extension("EGL_KHR_platform_gbm") || has_client_extension("EGL_MESA_platform_gbm")))
      return EGL_NO_DISPLAY;
    return eglGetPlatformDisplay(EGL_PLATFORM_GBM_KHR, device_, nullptr);
  }

 private:
  RenderNode state_ = RenderNode::kNone;
  int fd_ = -1;
  gbm_device* device_ = nullptr;
};

EGLDisplay surfaceless_display() {
  if (has_client_extension("EGL_MESA_platform_surfaceless")) {
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY) return display;
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// GL_RENDERER of a context made on `display`, which it ends; empty when none can be made.
std::string renderer_on(EGLDisplay display) {
  if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) return "";
  std::string renderer;
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  if (eglBindAPI(EGL_OPENGL_ES_API) == EGL_TRUE) {
    // No config is needed because no surface is ever bound; a driver that refuses this leaves the
    // name empty.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context != EGL_NO_CONTEXT) {
      if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE) {
        // Copied while the context is current, since the string belongs to GL.
        if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER)); name != nullptr)
          renderer = name;
        // A context that is still current would only be marked for destruction, so it is unbound
        // first.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      eglDestroyContext(display, context);
    }
  }
  eglTerminate(display);
  return renderer;
}

}  // namespace

std::string gl_renderer() {
  std::string renderer;
  {
    RenderNodeDevice render_node;
    renderer = engine_gl_renderer(render_node.state(), [&](GlRoad road) {
      return renderer_on(road == GlRoad::kRenderNode ? render_node.display() : surfaceless_display());
    });
  }
  // Drops the state EGL keeps for the calling thread, after the device is gone.
  eglReleaseThread();
  return renderer;
}

}  // namespace mirolune::shell
