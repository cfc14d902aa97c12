/*
 * Runs one sprite export from the choice of encoder to the final event. start_sprite_worker hands
 * the input to a detached thread, where run_sprite_export picks an encoder, starts ffmpeg, feeds
 * it raw RGBA frames through standard input and sums up the result as a WorkerOutcome. The process
 * is shared through the slot in.child under its mutex, and the flag in.cancel tells a cancelled
 * run from a failed one. sprite_export_thread then clears the job, deletes an unfinished output,
 * sends the event and calls end_worker, in that order.
 */
#include "sprite_export/sprite_worker.h"

#include <charconv>
#include <system_error>
#include <thread>

#include "export/encoder_util.h"
#include "export/user_media.h"
#include "lib/host.h"
#include "lib/threads.h"
#include "platform/platform.h"
#include "sprite_export/compositor.h"

namespace mirolune {

namespace {

// std::to_chars ignores the locale, so the decimal sign is a point as ffmpeg expects. The longest
// fixed texts of a double stay well under 400 characters and fit the buffer.
template <class T, class... Extra>
std::string to_text(T value, Extra... extra) {
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, extra...);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

enum class Ending { done, cancelled, error };

struct WorkerOutcome {
  Ending ending = Ending::done;
  std::string error;
  bool encoder_started = false;  // only then may the output file be this job's to delete
};

WorkerOutcome error_outcome(std::string text, bool encoder_started) {
  return {Ending::error, std::move(text), encoder_started};
}

// The encoder of one export and its error output. Whatever way the worker leaves, a child still held here is
// stopped and reaped before the error-output reader is joined.
struct EncoderRun {
  std::shared_ptr<ChildProcess> child;
  StderrTail error_output;
  // The body runs before the members are destroyed, so the child has ended when error_output goes;
  // a reader blocked on a living child's pipe would hold up the join. `child` is never reset, so
  // both calls also run after a normal wait.
  ~EncoderRun() {
    if (child) {
      child->terminate();
      child->wait();
    }
  }
};

// A transparent export gets the codec it asked for or fails. Otherwise the first hardware encoder
// that really encodes a test clip wins, as being listed in ffmpeg does not prove the hardware is
// there. libx264 is the fallback and is not probed.
Result<EncoderChoice> choose_encoder(const std::filesystem::path& ffmpeg, const BeginArgs& args) {
  if (args.alpha) {
    auto choice = alpha_encoder(args.alphaCodec);
    if (!choice) return choice;
    // alpha_encoder() sets pix_fmt in each successful result, so it can be read here without a
    // test.
    if (!run_probe(ffmpeg, alpha_probe_args(choice->name, *choice->pix_fmt), kProbeTimeLimit))
      return fail("alpha encoder '" + choice->name + "' is not available in the bundled ffmpeg");
    return choice;
  }
  for (const char* hw : {"h264_nvenc", "h264_qsv", "h264_amf"})
    if (run_probe(ffmpeg, hardware_probe_args(hw), kProbeTimeLimit)) return video_encoder(hw);
  return video_encoder("libx264");
}

WorkerOutcome run_sprite_export(Host& host, const SpriteWorkerInput& in) {
  const BeginArgs& args = in.args;
  auto ffmpeg = ffmpeg_path(host);
  if (!ffmpeg) return error_outcome(ffmpeg.error(), false);
  // Leaves the branch of sprite_encode_args() without a background to transparent output.
  if (!args.alpha && !args.bgVideoPath && !args.bgImagePath) return error_outcome("no background input", false);
  auto encoder = choose_encoder(*ffmpeg, args);
  if (!encoder) return error_outcome(encoder.error(), false);

  const unsigned threads = thread_count(platform::available_parallelism());
  auto child = spawn_encoder(*ffmpeg, sprite_encode_args(args, *encoder, threads));
  if (!child) return error_outcome(child.error(), false);
  // From here each return passes through ~EncoderRun. Errors also carry `true` from now on, since
  // ffmpeg runs with -y and may already have replaced the output file.
  EncoderRun run;
  run.child = *child;
  if (run.child->stdin_fd() < 0) return error_outcome("ffmpeg stdin unavailable", true);
  // The reader must run before frames are written: ffmpeg blocked on a full error pipe would stop
  // reading its input, and both sides would wait forever.
  if (auto reading = run.error_output.start(run.child->stderr_fd()); !reading)
    return error_outcome(reading.error(), true);  // EncoderRun stops and reaps the encoder
  {
    // From here other threads can reach the process. Before that a cancel has only the flag, which
    // is why the flag also goes to the loop and is read again below.
    std::lock_guard slot(in.child->mutex);
    in.child->process = run.child;
  }

  BatchLoopInput loop;
  loop.width = args.width;
  loop.height = args.height;
  loop.total_frames = args.totalFrames;
  loop.sprites = &in.sprites;
  loop.threads = threads;
  auto outcome = run_batch_loop(
      loop, *in.cancel,
      [&](const std::uint8_t* data, std::size_t size) -> Result<void> {
        auto r = run.child->write_stdin_large(data, size);
        if (!r) return fail(cause_after_colon(r.error()));
        return {};
      },
      [&](int percent) { JobEvents(host.events(), in.page).emit("export://progress", Json(percent)); });
  // The end of input tells ffmpeg to finish the file; with the pipe open, the wait below would not
  // end.
  run.child->close_stdin();
  if (outcome.setup_error) {
    std::lock_guard slot(in.child->mutex);
    in.child->process.reset();
    return error_outcome(*outcome.setup_error, true);  // EncoderRun stops and reaps the encoder
  }

  // The encoder stays in the slot while the worker waits for it, so that a cancel arriving during the final
  // wait still stops an encoder that would not end by itself.
  std::shared_ptr<ChildProcess> process;
  {
    // The pointer is copied and the mutex released before waiting; holding it through wait() would
    // lock out a cancel that needs the slot.
    std::lock_guard slot(in.child->mutex);
    process = in.child->process;
  }
  if (!process) return error_outcome("ffmpeg vanished", true);
  auto clear_slot = [&] {
    std::lock_guard slot(in.child->mutex);
    in.child->process.reset();
  };
  // An export already cancelled is stopped at once, without letting ffmpeg complete a file that
  // will be deleted.
  if (in.cancel->load()) {
    process->terminate();
    process->wait();
    clear_slot();
    return {Ending::cancelled, {}, true};
  }
  ExitStatus status = process->wait();  // a cancel can still terminate it meanwhile
  clear_slot();
  // Tested again because a cancel may have ended the process during the wait; its exit would
  // otherwise be reported as an error. A cancel that arrives as ffmpeg succeeds also counts.
  if (in.cancel->load()) return {Ending::cancelled, {}, true};
  std::string errors = run.error_output.finish();
  if (!status.exited && status.signal == 0)
    return error_outcome(format_ffmpeg_wait_error("the process could not be waited for"), true);
  // A failed write often only shows that ffmpeg quit early, so it is reported after the wait,
  // together with ffmpeg's own text, and before the exit status.
  if (outcome.write_error) return error_outcome(*outcome.write_error + ": " + errors, true);
  if (!status.success()) return error_outcome("ffmpeg exited with " + format_exit_status(status) + ": " + errors, true);
  // Exit code 0 is not enough: the error output is searched for a failed write as well.
  if (auto failure = output_write_failure(errors))
    return error_outcome("ffmpeg could not write the video: " + *failure, true);
  return {Ending::done, {}, true};
}

// Tells a waiting shut-down that the worker has finished, its output deleted and its final event sent.
void end_worker(SpriteExportState& state) {
  {
    // Changed under the mutex, so a waiter between its test and its sleep cannot miss the
    // notification.
    std::lock_guard lock(state.mutex);
    state.worker_active = false;
  }
  state.finished.notify_all();
}

void sprite_export_thread(Host& host, const SpriteWorkerInput& in) {
  WorkerOutcome outcome;
  // An exception leaving a thread function would end the whole program.
  try {
    outcome = run_sprite_export(host, in);
  } catch (const std::exception& e) {
    // Whatever failed, the job must end: no export stays "running" forever.
    outcome = error_outcome(std::string("sprite export failed: ") + e.what(), true);
  }
  {
    // Cleared before the event goes out, so a page that reacts to the event no longer finds this
    // job.
    std::lock_guard lock(host.sprite_export.mutex);
    host.sprite_export.job.reset();
  }
  // A file that was there before the job and that the encoder never opened is not this job's to delete.
  if (outcome.ending != Ending::done && outcome.encoder_started) remove_quietly(in.args.outputPath);
  const JobEvents events(host.events(), in.page);
  switch (outcome.ending) {
    case Ending::done:
      events.emit("export://done", std::nullopt);
      break;
    case Ending::cancelled:
      events.emit("export://cancelled", std::nullopt);
      break;
    case Ending::error:
      events.emit("export://error", Json(outcome.error));
      break;
  }
  // Comes last because a shut-down may go on after it; this function does not use `host` again.
  end_worker(host.sprite_export);
}

}  // namespace

// Without a precision, to_chars writes the fewest digits that read back as the same value: 100
// frames at 30 fps give "3.3333333333333335".
std::string format_duration(double seconds) { return to_text(seconds, std::chars_format::fixed); }
// Stays in single precision: 0.1f gives "0.1", where a double would give "0.10000000149011612".
std::string format_float(float value) { return to_text(value, std::chars_format::fixed); }
std::string format_trim(double seconds) { return to_text(seconds, std::chars_format::fixed, 3); }

// Encodes 3 generated black frames and discards the result, so the probe needs no input file and
// leaves none.
std::vector<std::string> hardware_probe_args(const std::string& encoder) {
  return {"-hide_banner", "-loglevel", "error", "-f",    "lavfi", "-i",   "color=black:s=256x256:d=0.2",
          "-frames:v",    "3",         "-c:v",  encoder, "-f",    "null", "-"};
}

// Asks for the same pixel format as the real export; one frame is enough.
std::vector<std::string> alpha_probe_args(const std::string& encoder, const std::string& pix_fmt) {
  return {"-hide_banner", "-loglevel", "error", "-f",    "lavfi",    "-i",    "color=black:s=64x64:d=0.1",
          "-frames:v",    "1",         "-c:v",  encoder, "-pix_fmt", pix_fmt, "-f",
          "null",         "-"};
}

Result<EncoderChoice> alpha_encoder(const std::optional<std::string>& codec) {
  if (!codec || *codec == "prores") return EncoderChoice{"prores_ks", {"-profile:v", "4"}, "yuva444p10le"};
  if (*codec == "qtrle") return EncoderChoice{"qtrle", {}, "argb"};
  return fail("unknown alpha codec: " + *codec);
}

// An unlisted name gets the libx264 options of the last line, so a new hardware encoder needs a
// line of its own.
EncoderChoice video_encoder(const std::string& name) {
  if (name == "h264_nvenc") return {name, {"-preset", "p5", "-cq", "19", "-b:v", "0"}, std::nullopt};
  if (name == "h264_qsv") return {name, {"-global_quality", "20"}, std::nullopt};
  if (name == "h264_amf") return {name, {"-quality", "balanced"}, std::nullopt};
  return {name, {"-preset", "fast", "-crf", "18"}, std::nullopt};
}

// The order of the inputs fixes their numbers: background 0, frames 1, audio 2, or frames 0 and
// audio 1 without a background. Options placed before an -i apply to that input only, so moving a
// block changes its meaning.
std::vector<std::string> sprite_encode_args(const BeginArgs& args, const EncoderChoice& encoder, unsigned threads) {
  const std::string w = std::to_string(args.width), h = std::to_string(args.height), fps = std::to_string(args.fps);
  const std::string dur = format_duration(static_cast<double>(args.totalFrames) / static_cast<double>(args.fps));
  const std::string t = std::to_string(threads);
  std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-y"};

  std::string bg;
  if (!args.alpha && args.bgVideoPath) {
    // Placed before -i, the offset seeks in the input, so frames ahead of it never reach the
    // filters.
    if (args.bgTrimStartSec > 0) a.insert(a.end(), {"-ss", format_trim(args.bgTrimStartSec)});
    // the user's own file: read only as itself, never as a list of other files
    auto limits = user_media_input_options();
    a.insert(a.end(), limits.begin(), limits.end());
    a.insert(a.end(), {"-i", *args.bgVideoPath});
    std::string bright;
    // Values from 0.999 up count as unchanged and skip the filter.
    if (args.bgBrightness < 0.999f) {
      const std::string b = format_float(args.bgBrightness);
      bright = ",colorchannelmixer=rr=" + b + ":gg=" + b + ":bb=" + b;
    }
    // Scales until the frame is covered, then crops: a 1920x1080 video for a 1080x1920 frame
    // becomes about 3413x1920 and loses its sides. tpad repeats the last frame so that a short
    // clip lasts, and -t cuts the surplus.
    bg = "[0:v]scale=" + w + ":" + h + ":force_original_aspect_ratio=increase,crop=" + w + ":" + h + ",fps=" + fps +
         ",tpad=stop_mode=clone:stop_duration=" + dur + bright + "[bg]";
  } else if (!args.alpha && args.bgImagePath) {
    // The image repeats without end and relies on -t to stop. It is not scaled here, and overlay
    // takes the size of its background.
    a.insert(a.end(), {"-loop", "1", "-i", *args.bgImagePath});
    bg = "[0:v]fps=" + fps + "[bg]";
  }
  const bool has_bg = !bg.empty();

  // Raw video has no header, so size, format and rate must match the frames written to the pipe:
  // width * height * 4 bytes each.
  a.insert(a.end(), {"-f", "rawvideo", "-pix_fmt", "rgba", "-s", w + "x" + h, "-r", fps, "-i", "pipe:0"});
  if (args.audioPath) a.insert(a.end(), {"-i", *args.audioPath});
  if (has_bg) {
    a.insert(a.end(), {"-filter_complex_threads", t, "-filter_complex",
                       bg + ";[bg][1:v]overlay=format=auto,format=yuv420p[v]", "-map", "[v]"});
  } else {
    a.insert(a.end(), {"-map", "0:v"});
  }
  // An explicit -map switches off ffmpeg's own stream selection, so audio must be mapped too.
  if (args.audioPath)
    a.insert(a.end(), {"-map", std::string(has_bg ? "2" : "1") + ":a", "-c:a", "aac", "-b:a", "192k"});
  a.insert(a.end(), {"-c:v", encoder.name});
  a.insert(a.end(), encoder.options.begin(), encoder.options.end());
  if (encoder.name == "libx264") a.insert(a.end(), {"-threads", t});
  // Other output already gets yuv420p from the filter chain.
  if (args.alpha && encoder.pix_fmt) a.insert(a.end(), {"-pix_fmt", *encoder.pix_fmt});
  // As an output option this limits everything: looped image, padded video and longer audio.
  a.insert(a.end(), {"-t", dur});
  if (!args.alpha) a.insert(a.end(), {"-movflags", "+faststart"});
  a.push_back(args.outputPath);
  return a;
}

bool run_probe(const std::filesystem::path& ffmpeg, const std::vector<std::string>& args,
               std::chrono::milliseconds limit) {
  SpawnOptions spawn;
  spawn.program = ffmpeg;
  spawn.args = args;
  spawn.in = Stdio::null;
  spawn.out = Stdio::null;
  spawn.err = Stdio::null;
  spawn.new_process_group = true;  // a probe that hangs is stopped with whatever it started
  auto child = ChildProcess::spawn(spawn);
  // A program that cannot start counts as a failed probe, so the caller moves on to its next
  // choice.
  if (!child) return false;
  auto status = (*child)->wait_for(limit);
  if (!status) {
    (*child)->terminate();
    (*child)->wait();
    return false;
  }
  return status->success();
}

void start_sprite_worker(Host& host, SpriteWorkerInput input) {
  auto ticket = std::make_shared<JobTracker::Ticket>(host.jobs().begin());
  // Copied before `input` is moved away, as the failure path below still needs it.
  const PageId page = input.page;
  auto shared_input = std::make_shared<SpriteWorkerInput>(std::move(input));
  auto worker = start_thread([&host, ticket, shared_input] {
    sprite_export_thread(host, *shared_input);
    // Released only after the final event, when the job no longer uses `host`.
    ticket->release();
  });
  if (worker) {
    worker->detach();
    return;
  }
  {
    // The thread never ran, so its closing steps are done here in the same order. There is no
    // output to delete because no encoder was started.
    std::lock_guard lock(host.sprite_export.mutex);
    host.sprite_export.job.reset();
  }
  JobEvents(host.events(), page).emit("export://error", Json(worker.error()));
  end_worker(host.sprite_export);
}

}  // namespace mirolune
