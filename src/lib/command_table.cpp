// The program's command table: one row per command, with its argument decoding and answer.
// Each area adds its rows under its own marker.
#include <array>

#include "export/frame_export.h"
#include "export/temp_files.h"
#include "lib/args.h"
#include "lib/dispatcher.h"
#include "lib/file_commands.h"
#include "lib/fonts.h"
#include "sprite_export/sprite_job.h"
#include "youtube/youtube_import.h"
#include "youtube/youtube_subtitles.h"
#include "youtube/ytdlp_update.h"

namespace mirolune {

namespace {

// Adapts commands that yield nothing on success: the error text passes through, and success
// becomes a null answer.
Result<Answer> answer_null(Result<void> r) {
  if (!r) return std::move(r).take_error();
  return Answer::null();
}

// The lambdas capture nothing, so each converts to the plain function pointer in CommandRow;
// anything a command must remember between requests therefore lives in Host. Row order does not
// affect an exact lookup, but if two rows shared a name the first would win.
constexpr std::array kRows = {
    // -- generic file commands
    CommandRow{"path_exists", CommandMode::sync,
               [](Host&, const Request& req) -> Result<Answer> {
                 // The command name given to a reader only goes into the rejection text, so it
                 // must be kept equal to the row's name by hand; a mismatch still compiles and
                 // blames the wrong command.
                 auto path = args::text(req, "path_exists", "path");
                 if (!path) return std::move(path).take_error();
                 // path_exists() reports every problem as false, so there is no error to pass on;
                 // an empty path answers false.
                 return Answer::value(path_exists(*path));
               }},
    CommandRow{"write_text_file", CommandMode::sync,
               [](Host&, const Request& req) -> Result<Answer> {
                 auto path = args::text(req, "write_text_file", "path");
                 if (!path) return std::move(path).take_error();
                 // Arguments are decoded one at a time and the first failure ends the call, so a
                 // request lacking both keys is told only about `path`. Nothing is written until
                 // both are known to be strings; the extension and folder checks belong to
                 // write_text_file().
                 auto contents = args::text(req, "write_text_file", "contents");
                 if (!contents) return std::move(contents).take_error();
                 return answer_null(write_text_file(*path, *contents));
               }},
    // -- custom fonts
    CommandRow{"list_custom_fonts", CommandMode::sync,
               [](Host& host, const Request&) -> Result<Answer> {
                 // The request is left unnamed because it is not read: whatever body the caller
                 // sends is ignored.
                 auto fonts = list_custom_fonts(host);
                 if (!fonts) return std::move(fonts).take_error();
                 return Answer::value(serialize_custom_font_list(*fonts));
               }},
    CommandRow{"import_custom_font", CommandMode::sync,
               [](Host& host, const Request& req) -> Result<Answer> {
                 // Keys match exactly, so `sourcepath` or `source_path` would be reported as
                 // missing.
                 auto source = args::text(req, "import_custom_font", "sourcePath");
                 if (!source) return std::move(source).take_error();
                 auto font = import_custom_font(host, *source);
                 if (!font) return std::move(font).take_error();
                 // The answer includes the id made during the import, which is the handle that
                 // read_font_bytes and remove_custom_font expect.
                 return Answer::value(serialize_custom_font(*font));
               }},
    CommandRow{"remove_custom_font", CommandMode::sync,
               [](Host& host, const Request& req) -> Result<Answer> {
                 auto id = args::text(req, "remove_custom_font", "id");
                 if (!id) return std::move(id).take_error();
                 return answer_null(remove_custom_font(host, *id));
               }},
    CommandRow{"read_font_bytes", CommandMode::sync,
               [](Host& host, const Request& req) -> Result<Answer> {
                 auto id = args::text(req, "read_font_bytes", "id");
                 if (!id) return std::move(id).take_error();
                 auto bytes = read_font_bytes(host, *id);
                 if (!bytes) return std::move(bytes).take_error();
                 // Answered as bytes, not as JSON, and moved so that a large font is not copied
                 // once more.
                 return Answer::bytes(std::move(*bytes));
               }},
    // -- youtube
    CommandRow{"youtube_import_start", CommandMode::sync,
               [](Host& host, const Request& req) -> Result<Answer> {
                 auto url = args::text(req, "youtube_import_start", "url");
                 if (!url) return std::move(url).take_error();
                 // Only JSON true or false is accepted; 0, null and the string "false" are
                 // rejected as type errors.
                 auto audio_only = args::boolean(req, "youtube_import_start", "audioOnly");
                 if (!audio_only) return std::move(audio_only).take_error();
                 // `req.page` is passed along with the decoded arguments; sprite_export_run is the
                 // other row that does so.
                 return answer_null(youtube_import_start(host, *url, *audio_only, req.page));
               }},
    CommandRow{"youtube_import_cancel", CommandMode::sync,
               [](Host& host, const Request&) -> Result<Answer> {
                 // Cancelling gives no result to check, so the answer is null whether or not an
                 // import was running.
                 youtube_import_cancel(host);
                 return Answer::null();
               }},
    CommandRow{"youtube_read_chunk", CommandMode::sync,
               [](Host& host, const Request& req) -> Result<Answer> {
                 auto path = args::text(req, "youtube_read_chunk", "path");
                 if (!path) return std::move(path).take_error();
                 // The offset is 64-bit and the length 32-bit: 5000000000 is accepted as an offset
                 // but rejected as a length.
                 auto offset = args::u64(req, "youtube_read_chunk", "offset");
                 if (!offset) return std::move(offset).take_error();
                 auto len = args::u32(req, "youtube_read_chunk", "len");
                 if (!len) return std::move(len).take_error();
                 auto bytes = youtube_read_chunk(host, *path, *offset, *len);
                 if (!bytes) return std::move(bytes).take_error();
                 return Answer::bytes(std::move(*bytes));
               }},
    CommandRow{"youtube_list_subtitles", CommandMode::sync,
               [](Host& host, const Request& req) -> Result<Answer> {
                 auto url = args::text(req, "youtube_list_subtitles", "url");
                 if (!url) return std::move(url).take_error();
                 auto text = youtube_list_subtitles(host, *url);
                 if (!text) return std::move(text).take_error();
                 // The text is moved into the answer, as the local is not used again.
                 return Answer::value(std::move(*text));
               }},
    CommandRow{"youtube_fetch_subtitle", CommandMode::sync,
               [](Host& host, const Request& req) -> Result<Answer> {
                 auto url = args::text(req, "youtube_fetch_subtitle", "url");
                 if (!url) return std::move(url).take_error();
                 auto lang = args::text(req, "youtube_fetch_subtitle", "lang");
                 if (!lang) return std::move(lang).take_error();
                 // The key is `auto`, a reserved word in C++, hence the different local name. It
                 // is required: leaving it out is an error, not false.
                 auto automatic = args::boolean(req, "youtube_fetch_subtitle", "auto");
                 if (!automatic) return std::move(automatic).take_error();
                 auto text = youtube_fetch_subtitle(host, *url, *lang, *automatic);
                 if (!text) return std::move(text).take_error();
                 return Answer::value(std::move(*text));
               }},
    CommandRow{"youtube_get_version", CommandMode::async,
               [](Host& host, const Request&) -> Result<Answer> {
                 // As an async row, this runs through host.run_async(), so invoke_handler() can
                 // return before the version is known. The handler itself is written like a sync
                 // one and still returns its answer.
                 auto version = query_ytdlp_version(host);
                 if (!version) return std::move(version).take_error();
                 return Answer::value(std::move(*version));
               }},
    CommandRow{"youtube_self_update", CommandMode::async,
               [](Host& host, const Request&) -> Result<Answer> {
                 // Also async: the answer is sent once the update call has returned, and a failure
                 // travels the same way as in sync rows.
                 auto result = youtube_self_update(host);
                 if (!result) return std::move(result).take_error();
                 return Answer::value(serialize_self_update_result(*result));
               }},
    // -- frame-streaming export and temporary files
    CommandRow{"export_start", CommandMode::sync,
               [](Host& host, const Request& req) -> Result<Answer> {
                 // One constant serves all the reads below, so their rejection texts cannot
                 // disagree about the command.
                 constexpr const char* cmd = "export_start";
                 auto width = args::u32(req, cmd, "width");
                 if (!width) return std::move(width).take_error();
                 auto height = args::u32(req, cmd, "height");
                 if (!height) return std::move(height).take_error();
                 auto fps = args::u32(req, cmd, "fps");
                 if (!fps) return std::move(fps).take_error();
                 // The one optional argument here: absent or null gives nullopt, while a wrong
                 // type such as a number is still rejected.
                 auto audio = args::optional_text(req, cmd, "audioPath");
                 if (!audio) return std::move(audio).take_error();
                 auto output = args::text(req, cmd, "outputPath");
                 if (!output) return std::move(output).take_error();
                 // Decoding only guarantees that the three numbers lie in 0 to 4294967295. Zero
                 // gets through to export_start(), as does an empty output path.
                 return answer_null(export_start(host, *width, *height, *fps, *audio, *output));
               }},
    CommandRow{"export_push_frame", CommandMode::sync,
               [](Host& host, const Request& req) -> Result<Answer> {
                 // For a JSON body this text is the whole rejection; it does not get the "invalid
                 // args" prefix that the key readers add.
                 auto body = args::raw(req, "expected raw frame bytes");
                 if (!body) return std::move(body).take_error();
                 // The first star opens the Result and the second follows the pointer into the
                 // request, so the frame is not copied on the way to this call. The bytes belong
                 // to the request, which lives only until the handler has answered.
                 auto queued = export_push_frame(host.export_session, **body);
                 if (!queued) return std::move(queued).take_error();
                 // Unlike most export rows, this one answers with the value the call produced, so
                 // the caller can read it after each frame.
                 return Answer::value(*queued);
               }},
    CommandRow{"export_write_audio", CommandMode::sync,
               [](Host& host, const Request& req) -> Result<Answer> {
                 auto body = args::raw(req, "expected raw audio bytes");
                 if (!body) return std::move(body).take_error();
                 auto path = export_write_audio(host, **body);
                 if (!path) return std::move(path).take_error();
                 // The answer is the path that export_write_audio() gave, not null, so the caller
                 // learns where the audio went.
                 return Answer::value(std::move(*path));
               }},
    CommandRow{"export_finish", CommandMode::sync,
               [](Host& host, const Request&) -> Result<Answer> {
                 // Finishing can fail and passes its error on, whereas export_cancel below has no
                 // failure to report. Both work on the session kept in Host, so the request needs
                 // no arguments.
                 return answer_null(export_finish(host.export_session));
               }},
    CommandRow{"export_cancel", CommandMode::sync,
               [](Host& host, const Request&) -> Result<Answer> {
                 export_cancel(host.export_session);
                 return Answer::null();
               }},
    CommandRow{"export_temp_open", CommandMode::sync,
               [](Host& host, const Request& req) -> Result<Answer> {
                 // The name arrives in a JSON request of its own because the chunks that follow
                 // are raw bodies, which have no keys to carry it.
                 auto name = args::text(req, "export_temp_open", "name");
                 if (!name) return std::move(name).take_error();
                 return answer_null(export_temp_open(host, *name));
               }},
    CommandRow{"export_temp_chunk", CommandMode::sync,
               [](Host& host, const Request& req) -> Result<Answer> {
                 auto body = args::raw(req, "expected raw chunk bytes");
                 if (!body) return std::move(body).take_error();
                 // The chunk does not say which file it belongs to: the target is whatever
                 // host.temp_file holds, so chunks must arrive in file order, between open and
                 // close.
                 return answer_null(export_temp_chunk(host.temp_file, **body));
               }},
    CommandRow{"export_temp_close", CommandMode::sync,
               [](Host& host, const Request&) -> Result<Answer> {
                 // Closing uses the same host.temp_file state and answers with the path, which the
                 // caller has not been given by the open or chunk calls.
                 auto path = export_temp_close(host.temp_file);
                 if (!path) return std::move(path).take_error();
                 return Answer::value(std::move(*path));
               }},
    // -- sprite export
    CommandRow{"sprite_export_begin", CommandMode::sync,
               [](Host& host, const Request& req) -> Result<Answer> {
                 // The whole argument set sits under the single key `args` and is decoded by the
                 // sprite code, not by the readers used in the other rows. The result is moved on,
                 // since nothing here needs it afterwards.
                 auto begin = decode_begin_args(req, "sprite_export_begin", "args");
                 if (!begin) return std::move(begin).take_error();
                 return answer_null(sprite_export_begin(host, std::move(*begin)));
               }},
    CommandRow{"sprite_export_upload", CommandMode::sync,
               [](Host& host, const Request& req) -> Result<Answer> {
                 auto body = args::raw(req, "expected raw sprite bytes");
                 if (!body) return std::move(body).take_error();
                 // Like the other raw rows, the body carries bytes only; what they belong to has
                 // to come from host.sprite_export.
                 return answer_null(sprite_export_upload(host.sprite_export, **body));
               }},
    CommandRow{"sprite_export_run", CommandMode::sync,
               [](Host& host, const Request& req) -> Result<Answer> {
                 // No argument is decoded: the job is described by earlier requests, and only
                 // `req.page` is taken from this one.
                 return answer_null(sprite_export_run(host, req.page));
               }},
    CommandRow{"sprite_export_cancel", CommandMode::sync,
               [](Host& host, const Request&) -> Result<Answer> {
                 sprite_export_cancel(host.sprite_export);
                 return Answer::null();
               }},
};

}  // namespace

// The span views a constant array with static storage, so it and pointers to its rows stay valid
// for the whole run.
std::span<const CommandRow> command_table() { return kRows; }

}  // namespace mirolune
