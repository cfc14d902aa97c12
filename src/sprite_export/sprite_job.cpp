/*
 * Takes a sprite export from its declaration to the start of its worker. The calls must come in
 * order: begin, one upload per declared sprite, then run; cancel may come at any point. They share
 * the job in SpriteExportState, and its mutex guards every access here. Run moves the arguments
 * and sprites out to the worker, while the cancel flag and encoder slot stay shared so that a
 * later cancel still reaches it.
 */
#include "sprite_export/sprite_job.h"

#include <chrono>
#include <thread>

#include "export/encoder_util.h"
#include "lib/host.h"
#include "sprite_export/sprite_worker.h"

namespace mirolune {

namespace {

// Cancelling every job (the page is gone, the window closed) drops a begun job with its uploads, or cancels a
// running one (stopping its encoder) and gives the worker a moment to delete the partial output and send its
// final event.
void install_cancel_hook(Host& host) {
  SpriteExportState& state = host.sprite_export;
  if (state.cancel_hook_installed) return;
  state.cancel_hook_installed = true;
  host.on_cancel_jobs([&state] {
    // Called before the lock is taken, because it locks the same non-recursive mutex.
    sprite_export_cancel(state);
    std::unique_lock lock(state.mutex);
    state.finished.wait_for(lock, std::chrono::seconds(5), [&] { return !state.job && !state.worker_active; });
  });
}

}  // namespace

Result<void> sprite_export_begin(Host& host, BeginArgs args) {
  SpriteExportState& state = host.sprite_export;
  std::lock_guard lock(state.mutex);
  if (state.job && state.job->running) return fail("an export is already running");
  // Both checks come before the job is replaced, so a failed begin leaves an earlier waiting job
  // untouched.
  if (auto r = check_frame_format(args.width, args.height, args.fps); !r) return r;
  if (auto r = create_output_folder(args.outputPath); !r) return r;
  auto job = std::make_shared<SpriteJob>();
  job->uploads.reserve(args.sprites.size());
  job->args = std::move(args);
  state.job = std::move(job);
  install_cancel_hook(host);
  return {};
}

Result<void> sprite_export_upload(SpriteExportState& state, const Bytes& body) {
  std::lock_guard lock(state.mutex);
  if (!state.job) return fail("sprite export not begun");
  SpriteJob& job = *state.job;
  // Uploads are matched to declarations by arrival order. The counter moves only after a
  // successful split, so a rejected sprite can be sent again.
  const std::size_t i = job.uploaded;
  if (i >= job.args.sprites.size()) return fail("more sprites than declared");
  auto sprite = split_sprite_upload(body, job.args.sprites[i], i, job.args.totalFrames);
  if (!sprite) return std::move(sprite).take_error();
  job.uploads.push_back(std::move(*sprite));
  ++job.uploaded;
  return {};
}

Result<void> sprite_export_run(Host& host, PageId page) {
  SpriteExportState& state = host.sprite_export;
  SpriteWorkerInput input;
  {
    std::lock_guard lock(state.mutex);
    if (!state.job) return fail("sprite export not begun");
    SpriteJob& job = *state.job;
    if (job.running) return fail("an export is already running");
    if (job.uploaded != job.args.sprites.size()) return fail("not all sprites uploaded");
    // Set under the lock, before the worker starts, so a second run or begin is refused from here
    // on.
    job.running = true;
    state.worker_active = true;
    input.args = std::exchange(job.args, BeginArgs{});
    input.sprites = std::exchange(job.uploads, {});
    input.cancel = job.cancel;
    input.child = job.child;
  }
  input.page = page;
  start_sprite_worker(host, std::move(input));
  return {};
}

void sprite_export_cancel(SpriteExportState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.job) return;
  state.job->cancel->store(true);
  {
    // Lock order is the state's mutex, then the slot's; code that holds both must keep it.
    std::lock_guard slot(state.job->child->mutex);
    if (state.job->child->process) state.job->child->process->terminate();
  }
  // A running job stays in the state after a cancel; only one that never ran is dropped here.
  if (!state.job->running) state.job.reset();
}

}  // namespace mirolune
