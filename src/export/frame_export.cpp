/*
 * Runs one encoder at a time and feeds it raw frames through a bounded queue. export_start spawns
 * the child, starts the reader of its error output and the writer thread, and only then publishes
 * the ExportProcess in the session. export_push_frame offers copies of frames to the queue, and
 * the writer moves them into the child's standard input. export_finish and export_cancel both take
 * the process out of the session under its mutex and do their waiting after releasing it; the
 * first drains the queue and judges the result, the second stops the child and deletes the output.
 */
#include "export/frame_export.h"

#include <unistd.h>

#include "lib/host.h"
#include "lib/threads.h"
#include "sprite_export/sprite_records.h"

namespace mirolune {

namespace {

// Stops the encoder and deletes its partial output; every failure is ignored.
void stop_export(const std::shared_ptr<ExportProcess>& p) {
  // Terminating comes first: a writer blocked on a full pipe gets an error once the child is gone,
  // and release_sender wakes one that waits for a frame. Without both, the join could hang. The
  // file is deleted only after the wait, when the child can no longer write to it.
  p->child->terminate();
  p->frame_tx->release_sender();
  if (p->writer.joinable()) p->writer.join();
  p->child->wait();
  (void)p->error_output.finish();
  remove_quietly(p->output_path);
}

// Cancelling every job (the page is gone, the window closed) stops a running export and deletes its partial
// output.
void install_cancel_hook(Host& host) {
  // The flag has no lock of its own; export_start calls this while holding session.mutex. Without
  // the flag each export would add one more hook.
  if (host.export_session.cancel_hook_installed) return;
  host.export_session.cancel_hook_installed = true;
  host.on_cancel_jobs([&host] { export_cancel(host.export_session); });
}

}  // namespace

std::vector<std::string> frame_export_args(std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                                           const std::optional<std::string>& audio_path,
                                           const std::string& output_path) {
  // Raw video has no header, so pixel format, size and rate must stand before the "-i" they
  // describe. The audio file is a second input and has to come before the output options.
  std::vector<std::string> a = {
      "-hide_banner", "-loglevel",         "error", "-y",    "-f",
      "rawvideo",     "-pix_fmt",          "rgba",  "-s",    std::to_string(width) + "x" + std::to_string(height),
      "-r",           std::to_string(fps), "-i",    "pipe:0"};
  if (audio_path) a.insert(a.end(), {"-i", *audio_path});
  a.insert(a.end(), {"-c:v", "libx264", "-preset", "fast", "-crf", "18", "-pix_fmt", "yuv420p"});
  if (audio_path) a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k", "-shortest"});
  a.insert(a.end(), {"-movflags", "+faststart", output_path});
  return a;
}

Result<void> export_start(Host& host, std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                          const std::optional<std::string>& audio_path, const std::string& output_path) {
  ExportSession& session = host.export_session;
  // Held through the whole start, so two callers cannot both pass the test below and spawn an
  // encoder.
  std::lock_guard lock(session.mutex);
  if (session.process) return fail("an export is already running");
  if (auto r = check_frame_format(width, height, fps); !r) return r;
  if (auto r = create_output_folder(output_path); !r) return r;
  auto program = ffmpeg_path(host);
  if (!program) return std::move(program).take_error();

  auto child = spawn_encoder(*program, frame_export_args(width, height, fps, audio_path, output_path));
  if (!child) return std::move(child).take_error();
  if ((*child)->stdin_fd() < 0) return fail("ffmpeg stdin unavailable");

  auto p = std::make_shared<ExportProcess>();
  p->child = *child;
  p->frame_tx = std::make_shared<FrameQueue>(kFrameQueueCapacity);
  p->output_path = output_path;
  // The cast makes the product 64 bits wide. A 1920 x 1080 frame is 8294400 bytes, so a full queue
  // of 8 holds about 66 MB.
  p->frame_bytes = std::uint64_t(width) * height * 4;
  if (auto reading = p->error_output.start(p->child->stderr_fd()); !reading) {
    stop_export(p);
    return reading;
  }
  // The thread gets a plain pointer, which stays valid because export_finish and stop_export join
  // it before they drop their reference.
  auto writer = start_thread([raw = p.get()] {
    // export_frame_writer: the only user of the encoder's standard input.
    while (auto frame = raw->frame_tx->take()) {
      auto r = raw->child->write_stdin(frame->data(), frame->size());
      if (!r) {
        // From here on offers answer closed, so the next export_push_frame fails instead of
        // filling a queue nobody empties.
        raw->frame_tx->release_receiver();
        raw->writer_result = fail(cause_after_colon(r.error()));
        break;
      }
    }
    // Closing the input tells the encoder that no more frames come; export_finish relies on this
    // for its wait to end.
    raw->child->close_stdin();
  });
  if (!writer) {
    stop_export(p);
    return std::move(writer).take_error();
  }
  p->writer = std::move(*writer);
  session.process = std::move(p);
  install_cancel_hook(host);
  return {};
}

Result<bool> export_push_frame(ExportSession& session, const Bytes& frame) {
  std::lock_guard lock(session.mutex);
  if (!session.process) return fail("no export in progress");
  const auto& p = session.process;
  // A frame of another length would shift every later frame in the encoder's input.
  if (frame.size() != p->frame_bytes)
    return fail("frame: expected " + std::to_string(p->frame_bytes) + " bytes, got " + std::to_string(frame.size()));
  // The frame is copied because the queue keeps its own bytes. Neither a full nor a closed queue
  // clears the session: after an error, export_finish or export_cancel must still be called before
  // a new export can start.
  switch (p->frame_tx->offer(Bytes(frame))) {
    case FrameQueue::Offer::queued:
      return true;
    case FrameQueue::Offer::full:
      return false;
    case FrameQueue::Offer::closed:
      break;
  }
  return fail("ffmpeg pipe closed unexpectedly");
}

Result<std::string> export_write_audio(const Host& host, const Bytes& wav) {
  auto temp = host.temp_dir();
  if (!temp) return std::move(temp).take_error();
  // The name is fixed, so each call overwrites the sound written by the one before.
  auto path = *temp / "mirolune_export_audio.wav";
  auto fd = create_private_file(path);
  if (!fd) return std::move(fd).take_error();
  auto written = write_all(*fd, wav.data(), wav.size());
  ::close(*fd);
  if (!written) return std::move(written).take_error();
  return utf8_lossy(path.string());
}

Result<void> export_finish(ExportSession& session) {
  std::shared_ptr<ExportProcess> p;
  {
    std::lock_guard lock(session.mutex);
    // Once the process is moved out, a concurrent push, finish or cancel finds no export, and none
    // of them waits for the encoder.
    p = std::move(session.process);
  }
  if (!p) return fail("no export in progress");
  // take still hands out the frames already queued before it reports the end, so the join returns
  // after they were written or a write failed.
  p->frame_tx->release_sender();
  p->writer.join();
  ExitStatus status = p->child->wait();
  std::string errors = p->error_output.finish();
  if (!status.exited && status.signal == 0)
    return fail(format_ffmpeg_wait_error("the process could not be waited for"));
  // The exit status is tested before the writer's result: a dying encoder also breaks the pipe,
  // and its own error output tells more than the failed write.
  if (!status.success()) {
    remove_quietly(p->output_path);
    return fail("ffmpeg exited with " + format_exit_status(status) + ": " + errors);
  }
  if (!p->writer_result) {
    remove_quietly(p->output_path);
    return fail("frame pipe write failed: " + p->writer_result.error());
  }
  if (auto failure = output_write_failure(errors)) {
    remove_quietly(p->output_path);
    return fail("ffmpeg could not write the video: " + *failure);
  }
  return {};
}

void export_cancel(ExportSession& session) {
  std::shared_ptr<ExportProcess> p;
  {
    std::lock_guard lock(session.mutex);
    p = std::move(session.process);
  }
  // Nothing happens when no export runs, so the cancel hook may fire after a finished one.
  if (p) stop_export(p);
}

}  // namespace mirolune
