// The sprite export job and its four commands: begin, upload (one per sprite), run, cancel.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "lib/result.h"
#include "platform/child_process.h"
#include "sprite_export/sprite_export_state.h"
#include "sprite_export/sprite_records.h"

namespace mirolune {

class Host;

// The running encoder, shared by the worker (which puts it in and takes it out) and the cancel command.
struct EncoderSlot {
  std::mutex mutex;
  std::shared_ptr<ChildProcess> process;
};

struct SpriteJob {
  BeginArgs args;
  std::vector<UploadedSprite> uploads;
  std::size_t uploaded = 0;
  bool running = false;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<EncoderSlot> child = std::make_shared<EncoderSlot>();
};

Result<void> sprite_export_begin(Host& host, BeginArgs args);
Result<void> sprite_export_upload(SpriteExportState& state, const Bytes& body);
// Hands the job to the worker, whose progress and final event are for `page`, the page that ran it.
Result<void> sprite_export_run(Host& host, PageId page);
void sprite_export_cancel(SpriteExportState& state);

}  // namespace mirolune
