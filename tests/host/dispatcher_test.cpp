/*
 * Exercises the path of a command from request to answer: the argument readers that decode a body,
 * the lookup of a name in the command table, and whole calls against a Host in a temporary folder.
 * The reader tests build requests directly, while the dispatcher tests go through call() and then
 * inspect the answer, the disk, the events and the host's session state. Error texts are compared
 * in full, so a change of wording in a reader or command shows up here. Every test that needs a
 * host makes its own, so no session state passes from one test to another.
 */
#include "lib/dispatcher.h"

#include <gtest/gtest.h>

#include "lib/args.h"
#include "lib/threads.h"
#include "test_support.h"

namespace mirolune {
namespace {

using testing::call;
using testing::RecordingEvents;
using testing::TempDir;

// The body is parsed from text rather than built in C++, so numbers reach the readers in the kinds
// the JSON parser gives them, such as `-2` as an integer and `1.5` as floating point.
Request json_request(std::string name, const char* body) { return Request{std::move(name), Json::parse(body)}; }
// A bytes payload has no keys, so a reader that looks for one must refuse it. Its length of 3 is
// checked again in RawBodyCommandRefusesJson.
Request raw_request(std::string name) { return Request{std::move(name), Bytes{1, 2, 3}}; }

// One row of the reader table: the request, the key to look up and the reader to use. Rows that
// succeed check only that the value is readable, not what it is, except that kOptionalText rows
// must also come out empty.
struct DecodeCase {
  const char* label;
  Request req;
  const char* key;
  enum Kind { kText, kU32, kU64, kBool, kOptionalText } kind;
  const char* expected_error;  // nullptr: the value is read
};

// The u32 rows sit on both sides of the limit: 4294967295 is 2^32 - 1 and is read, 4294967296 is
// one too many and is refused. The u64 row uses 2^64 - 1, the largest value that type holds.
TEST(ArgumentReaders, RejectionTexts) {
  const DecodeCase cases[] = {
      {"raw body for a JSON key", raw_request("path_exists"), "path", DecodeCase::kText,
       "invalid args `path` for command `path_exists`: command path_exists expected a value for key path but the IPC "
       "call used a bytes payload"},
      {"missing key", json_request("youtube_read_chunk", R"({"path":"a","offset":0})"), "len", DecodeCase::kU32,
       "invalid args `len` for command `youtube_read_chunk`: command youtube_read_chunk missing required key len"},
      {"negative unsigned", json_request("export_start", R"({"width":-2})"), "width", DecodeCase::kU32,
       "invalid args `width` for command `export_start`: invalid value: integer `-2`, expected u32"},
      {"fractional unsigned", json_request("export_start", R"({"width":1.5})"), "width", DecodeCase::kU32,
       "invalid args `width` for command `export_start`: invalid type: floating point `1.5`, expected u32"},
      {"u32 overflow", json_request("youtube_read_chunk", R"({"len":4294967296})"), "len", DecodeCase::kU32,
       "invalid args `len` for command `youtube_read_chunk`: invalid value: integer `4294967296`, expected u32"},
      {"u32 max", json_request("youtube_read_chunk", R"({"len":4294967295})"), "len", DecodeCase::kU32, nullptr},
      {"u64 large", json_request("youtube_read_chunk", R"({"offset":18446744073709551615})"), "offset",
       DecodeCase::kU64, nullptr},
      {"text where number", json_request("export_start", R"({"width":"10"})"), "width", DecodeCase::kU32,
       "invalid args `width` for command `export_start`: invalid type: string \"10\", expected u32"},
      {"null for required text", json_request("path_exists", R"({"path":null})"), "path", DecodeCase::kText,
       "invalid args `path` for command `path_exists`: invalid type: null, expected a string"},
      {"number for boolean", json_request("youtube_import_start", R"({"audioOnly":1})"), "audioOnly", DecodeCase::kBool,
       "invalid args `audioOnly` for command `youtube_import_start`: invalid type: integer `1`, expected a boolean"},
      {"optional text absent", json_request("export_start", R"({})"), "audioPath", DecodeCase::kOptionalText, nullptr},
      {"optional text null", json_request("export_start", R"({"audioPath":null})"), "audioPath",
       DecodeCase::kOptionalText, nullptr},
      {"optional text wrong type", json_request("export_start", R"({"audioPath":7})"), "audioPath",
       DecodeCase::kOptionalText,
       "invalid args `audioPath` for command `export_start`: invalid type: integer `7`, expected a string"},
      {"extra keys ignored", json_request("path_exists", R"({"path":"/","other":1})"), "path", DecodeCase::kText,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    bool ok = false;
    // The readers return results of different value types, so this generic lambda reduces each one
    // to a flag and a text. It asks for the error only after a failure.
    auto take = [&](const auto& r) {
      ok = r.ok();
      if (!ok) error = r.error();
    };
    switch (c.kind) {
      case DecodeCase::kText:
        take(args::text(c.req, c.req.name, c.key));
        break;
      case DecodeCase::kU32:
        take(args::u32(c.req, c.req.name, c.key));
        break;
      case DecodeCase::kU64:
        take(args::u64(c.req, c.req.name, c.key));
        break;
      case DecodeCase::kBool:
        take(args::boolean(c.req, c.req.name, c.key));
        break;
      case DecodeCase::kOptionalText: {
        auto r = args::optional_text(c.req, c.req.name, c.key);
        take(r);
        // The && stops at a failed read, so the result is dereferenced only when it holds a value.
        // An optional row that did carry text would end with ok false and an empty error.
        ok = ok && !r->has_value();  // absent or null reads as no value
        break;
      }
    }
    if (c.expected_error == nullptr) {
      EXPECT_TRUE(ok) << error;
    } else {
      // A reader that wrongly succeeds leaves the error empty, so this comparison fails in that
      // case too.
      EXPECT_EQ(error, c.expected_error);
    }
  }
}

TEST(ArgumentReaders, SignedIntegersBuiltInCodeAreRead) {
  // Numbers taken from C++ ints are stored as signed, whereas the parser stores non-negative
  // literals as unsigned. The unsigned readers must therefore accept a signed 0 or 5 and still
  // refuse -1.
  Request req{"youtube_read_chunk", Json{{"offset", 0}, {"len", std::int64_t{5}}, {"bad", -1}}};
  EXPECT_EQ(args::u64(req, req.name, "offset").value(), 0u);
  EXPECT_EQ(args::u32(req, req.name, "len").value(), 5u);
  EXPECT_EQ(args::u32(req, req.name, "bad").error(),
            "invalid args `bad` for command `youtube_read_chunk`: invalid value: integer `-1`, expected u32");
}

TEST(ArgumentReaders, OptionalTextGivesTheText) {
  auto r = args::optional_text(json_request("export_start", R"({"audioPath":"/a.wav"})"), "export_start", "audioPath");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->value(), "/a.wav");
}

TEST(ArgumentReaders, RawBodyCommandRefusesJson) {
  // The caller supplies the refusal text, and the reader must hand it back without the `invalid
  // args` prefix that the keyed readers add.
  auto r = args::raw(json_request("export_push_frame", "{}"), "expected raw frame bytes");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "expected raw frame bytes");
  Request raw = raw_request("export_push_frame");
  EXPECT_EQ(args::raw(raw, "expected raw frame bytes").value()->size(), 3u);
}

TEST(Dispatcher, NamesAreExactAndCaseSensitive) {
  // Locals are destroyed in reverse order: the host goes first, then the event recorder, then the
  // folder, so the host never outlives what it was given. Keep this order of declarations.
  TempDir dir;
  RecordingEvents events;
  Host host({dir.path() / "data", dir.path(), dir.path()}, events);
  // Covers wrong case, a trailing space, the empty name, a very short one and an overlong one. The
  // name is echoed as it came, so the empty one gives two spaces in a row in the message.
  for (const char* name : {"Path_exists", "PATH_EXISTS", "path_exists ", "", "x", "plugin:event|listen",
                           "a_name_far_longer_than_any_command_in_the_table"}) {
    SCOPED_TRACE(name);
    auto r = call(host, name, Json::object());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), std::string("Command ") + name + " not found");
  }
  EXPECT_NE(find_command("path_exists"), nullptr);
  // Comparing addresses shows that the lookup gives back the table's own row. Two rows with the
  // same name would fail here, because one name can lead to only one address.
  for (const auto& row : command_table()) EXPECT_EQ(find_command(row.name), &row);
}

TEST(Dispatcher, AnswersAreCompactJsonOrRaw) {
  TempDir dir;
  RecordingEvents events;
  Host host({dir.path() / "data", dir.path(), dir.path()}, events);
  auto yes = call(host, "path_exists", Json{{"path", dir.path().string()}});
  ASSERT_TRUE(yes.ok());
  EXPECT_FALSE(yes->is_raw);
  // Comparing the dumped text, not the value, also pins the spelling the caller receives.
  EXPECT_EQ(yes->json.dump(), "true");
  auto written = call(host, "write_text_file", Json{{"path", (dir / "a.lrc").string()}, {"contents", "x"}});
  ASSERT_TRUE(written.ok());
  // A command with nothing to report still answers, with JSON null.
  EXPECT_TRUE(written->json.is_null());
}

TEST(Dispatcher, FirstUnreadableArgumentStopsTheCommand) {
  TempDir dir;
  RecordingEvents events;
  Host host({dir.path() / "data", dir.path(), dir.path()}, events);
  // `path` is read first; `contents` is missing, so nothing may be written.
  auto target = dir / "x.srt";
  auto r = call(host, "write_text_file", Json{{"path", target.string()}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "invalid args `contents` for command `write_text_file`: command write_text_file missing required key "
            "contents");
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(Dispatcher, TableHoldsTheProgramsCommandsWithTheirModes) {
  // Only the downloader's version query and self-update run asynchronously.
  const std::pair<const char*, CommandMode> expected[] = {
      {"path_exists", CommandMode::sync},
      {"write_text_file", CommandMode::sync},
      {"list_custom_fonts", CommandMode::sync},
      {"import_custom_font", CommandMode::sync},
      {"remove_custom_font", CommandMode::sync},
      {"read_font_bytes", CommandMode::sync},
      {"youtube_import_start", CommandMode::sync},
      {"youtube_import_cancel", CommandMode::sync},
      {"youtube_read_chunk", CommandMode::sync},
      {"youtube_list_subtitles", CommandMode::sync},
      {"youtube_fetch_subtitle", CommandMode::sync},
      {"youtube_get_version", CommandMode::async},
      {"youtube_self_update", CommandMode::async},
      {"export_start", CommandMode::sync},
      {"export_push_frame", CommandMode::sync},
      {"export_write_audio", CommandMode::sync},
      {"export_finish", CommandMode::sync},
      {"export_cancel", CommandMode::sync},
      {"export_temp_open", CommandMode::sync},
      {"export_temp_chunk", CommandMode::sync},
      {"export_temp_close", CommandMode::sync},
      {"sprite_export_begin", CommandMode::sync},
      {"sprite_export_upload", CommandMode::sync},
      {"sprite_export_run", CommandMode::sync},
      {"sprite_export_cancel", CommandMode::sync},
  };
  auto table = command_table();
  // Asserted before the loop so that both arrays can be indexed up to table.size(). The comparison
  // is by position, so reordering the table fails the test just as adding a row does.
  ASSERT_EQ(table.size(), std::size(expected));
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(table[i].name, expected[i].first);
    EXPECT_EQ(table[i].mode, expected[i].second);
  }
}

TEST(Dispatcher, RawBodyCommandsRefuseAJsonBodyAndDoNothing) {
  TempDir dir;
  RecordingEvents events;
  Host host({dir.path() / "data", dir.path(), dir.path()}, events);
  // Opens a temporary file first, so that the refusal of export_temp_chunk comes from the kind of
  // body and not from the lack of an open file. The close at the end then shows whether anything
  // was written.
  ASSERT_TRUE(call(host, "export_temp_open", Json{{"name", "bg.png"}}).ok());
  const std::pair<const char*, const char*> cases[] = {
      {"export_push_frame", "expected raw frame bytes"},
      {"export_write_audio", "expected raw audio bytes"},
      {"export_temp_chunk", "expected raw chunk bytes"},
      {"sprite_export_upload", "expected raw sprite bytes"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    auto r = call(host, name, Json{{"data", "AAEC"}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), text);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "mirolune_export_audio.wav"));
  auto closed = call(host, "export_temp_close", Json::object());
  ASSERT_TRUE(closed.ok()) << closed.error();
  // The close answers with the file's path as a JSON string, which is read back here.
  EXPECT_EQ(testing::read_file(closed->json.get<std::string>()), "");  // no chunk was written
}

TEST(Dispatcher, AFreshHostHasEveryStateEmpty) {
  TempDir dir;
  RecordingEvents events;
  Host host({dir.path() / "data", dir.path(), dir.path()}, events);
  // Each of these needs an earlier command: export_start, export_temp_open and
  // sprite_export_begin. On a new host each must be refused with its own text.
  const std::pair<const char*, const char*> refused[] = {
      {"export_finish", "no export in progress"},
      {"export_temp_close", "no temp file open"},
      {"sprite_export_run", "sprite export not begun"},
  };
  for (const auto& [name, text] : refused) {
    SCOPED_TRACE(name);
    auto r = call(host, name, Json::object());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), text);
  }
  // Cancelling is different: with no import running it still succeeds and answers null.
  auto cancel = call(host, "youtube_import_cancel", Json::object());
  ASSERT_TRUE(cancel.ok());
  EXPECT_EQ(cancel->json.dump(), "null");
}

TEST(Dispatcher, ExportStartWithAnUnreadableWidthLeavesTheSessionEmpty) {
  TempDir dir;
  RecordingEvents events;
  Host host({dir.path() / "data", dir.path(), dir.path()}, events);
  auto out = (dir / "out.mp4").string();
  const std::pair<const char*, const char*> cases[] = {
      {R"({"width":-2,"height":2,"fps":60,"outputPath":"OUT"})",
       "invalid args `width` for command `export_start`: invalid value: integer `-2`, expected u32"},
      {R"({"width":1.5,"height":2,"fps":60,"outputPath":"OUT"})",
       "invalid args `width` for command `export_start`: invalid type: floating point `1.5`, expected u32"},
  };
  for (const auto& [body, text] : cases) {
    SCOPED_TRACE(body);
    std::string json = body;
    // The search is case-sensitive, so it skips the key `outputPath` and finds the three capitals
    // of the value. The path goes in without JSON escaping, so it must hold no quote or backslash.
    json.replace(json.find("OUT"), 3, out);
    auto r = call(host, "export_start", Json::parse(json));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), text);
    // Checked after each refusal, since a session left behind by the first case would carry over
    // into the second on the same host.
    EXPECT_EQ(host.export_session.process, nullptr);
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(Dispatcher, CommandsWhoseThreadCannotStartAnswerWithTheCause) {
  // The asynchronous runtime's task, and the import's worker: each refusal is the command's answer.
  TempDir dir;
  RecordingEvents events;
  Host host({dir.path() / "data", dir.path(), dir.path()}, events);
  const std::string cause = "failed to start a thread: Resource temporarily unavailable (os error 11)";
  // Makes the next thread start fail. The count of 1 is used up by the command that follows, so it
  // is armed again before the import.
  fail_thread_start(1);
  EXPECT_EQ(call(host, "youtube_get_version", Json::object()).error(), cause);
  std::filesystem::create_directories(dir / "data/ytdlp");
  // Puts an executable at the downloader's path in the data folder before the import is asked for.
  // /bin/true exits at once with status 0 and needs no network.
  std::filesystem::copy_file("/bin/true", dir / "data/ytdlp/yt-dlp");
  fail_thread_start(1);
  EXPECT_EQ(call(host, "youtube_import_start", Json{{"url", "https://youtu.be/x"}, {"audioOnly", true}}).error(),
            cause);
  // The refusal has to leave the import state as it was: not marked as running, and with no child
  // process recorded.
  EXPECT_FALSE(host.youtube.running->load());
  EXPECT_EQ(host.youtube.child->child, nullptr);
  // A job counted as started although its thread never ran would keep the host busy and make this
  // time out. The events are read afterwards, when no job can still add one.
  EXPECT_TRUE(host.jobs().wait_idle(std::chrono::seconds(5)));
  EXPECT_TRUE(events.events().empty());
}

}  // namespace
}  // namespace mirolune
