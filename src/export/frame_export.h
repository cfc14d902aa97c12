// The frame-streaming export: the page renders every frame and the host pipes them into one encoder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "export/encoder_util.h"
#include "export/export_session.h"
#include "export/frame_queue.h"
#include "lib/result.h"
#include "platform/child_process.h"

namespace mirolune {

class Host;

inline constexpr std::size_t kFrameQueueCapacity = 8;

struct ExportProcess {
  std::shared_ptr<ChildProcess> child;
  std::shared_ptr<FrameQueue> frame_tx;
  std::string output_path;
  std::thread writer;
  Result<void> writer_result;  // written by the writer thread, read after joining it
  StderrTail error_output;
  std::uint64_t frame_bytes = 0;
};

// The encoder's argument list for a frame-streaming export.
std::vector<std::string> frame_export_args(std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                                           const std::optional<std::string>& audio_path,
                                           const std::string& output_path);

Result<void> export_start(Host& host, std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                          const std::optional<std::string>& audio_path, const std::string& output_path);
// true: queued; false: 8 frames wait already.
Result<bool> export_push_frame(ExportSession& session, const Bytes& frame);
Result<std::string> export_write_audio(const Host& host, const Bytes& wav);
Result<void> export_finish(ExportSession& session);
void export_cancel(ExportSession& session);

}  // namespace mirolune
