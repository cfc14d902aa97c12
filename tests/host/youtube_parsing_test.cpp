// The downloader-facing text rules: address check, progress lines, error tails, marker, language codes,
// release record and checksum file.
#include <gtest/gtest.h>

#include "youtube/youtube_url.h"
#include "youtube/ytdlp_output.h"
#include "youtube/ytdlp_update.h"

namespace mirolune {
namespace {

TEST(YoutubeUrl, AcceptsOnlyHttpsAddressesOfTheFiveHosts) {
  struct Case {
    const char* url;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"https://www.youtube.com/watch?v=abc&t=10", nullptr},
      {"https://youtu.be/abc", nullptr},
      {"https://youtube.com", nullptr},
      {"https://m.youtube.com?v=abc", nullptr},
      {"https://music.youtube.com#frag", nullptr},
      {"https://www.youtube.com/watch?v=a\"b c\\d'e", nullptr},
      {"HTTPS://www.youtube.com/watch?v=abc", "only https:// YouTube URLs are supported"},
      {"http://www.youtube.com/watch?v=abc", "only https:// YouTube URLs are supported"},
      {" https://www.youtube.com/", "only https:// YouTube URLs are supported"},
      {"https://www.YOUTUBE.com/watch?v=abc", "not a YouTube URL"},
      {"https://www.youtube.com:443/watch?v=abc", "invalid YouTube URL"},
      {"https://user@www.youtube.com/watch?v=abc", "invalid YouTube URL"},
      {"https://www.youtube.com.evil.example/watch", "not a YouTube URL"},
      {"https://evil.example/www.youtube.com", "not a YouTube URL"},
      {"https://", "not a YouTube URL"},
      {"https:///watch?v=abc", "not a YouTube URL"},
  };
  for (const auto& c : cases) {
    auto r = validate_youtube_url(c.url);
    if (c.error == nullptr) {
      // The streamed text is evaluated only when the expectation fails, so error() is not read
      // from an accepted result.
      EXPECT_TRUE(r.ok()) << c.url << ": " << r.error();
    } else {
      // This is an ASSERT so that a wrongly accepted address ends the test before its error text
      // is read.
      ASSERT_FALSE(r.ok()) << c.url;
      EXPECT_EQ(r.error(), c.error) << c.url;
    }
  }
}

// A line counts only when it starts with [download]. It is then cut at white space and the first
// piece ending in "%" decides, so "5.0% of 1.00MiB at 2.00MiB/s" gives 5 and a trailing carriage
// return does no harm.
TEST(YoutubeProgress, ReadsThePercentOfDownloadLinesOnly) {
  struct Case {
    std::string line;
    std::optional<float> percent;
  };
  const Case cases[] = {
      {"[download]  42.7%", 42.7f},
      {"[download] 100.0%\r", 100.0f},
      {"[download]   5.0% of 1.00MiB at 2.00MiB/s", 5.0f},
      {"[download]\xC2\xA0"
       "7.5%",
       7.5f},  // a no-break space separates words too
      {"[download] Destination: /tmp/mirolune_yt/x.m4a", std::nullopt},
      {"[download]100%", std::nullopt},  // the first piece ending in "%" is not a number
      {"[download]", std::nullopt},
      {"[download]  N/A% then 50%", std::nullopt},  // later pieces are not tried
      {"[youtube]  42.7%", std::nullopt},
      {"  [download] 42.7%", std::nullopt},
  };
  // Comparing optionals checks presence and value together, with no tolerance: the parsed number
  // must round to the same float as the literal.
  for (const auto& c : cases) EXPECT_EQ(parse_download_progress(c.line), c.percent) << c.line;
}

// The limit counts from the end, so with five lines and a limit of 4 the oldest, "a", drops out.
// An empty line keeps its place between two bars, and fewer lines than the limit are all used.
TEST(YoutubeErrorTail, NewestLineFirstJoinedByBars) {
  EXPECT_EQ(join_last_lines({"a", "b", "c", "d", "e"}, 4), "e | d | c | b");
  EXPECT_EQ(join_last_lines({"a", "", "c"}, 4), "c |  | a");
  EXPECT_EQ(join_last_lines({}, 4), "");
}

TEST(YoutubeMarker, SplitsTitleAndPathAtTheLastSeparator) {
  auto m = parse_import_marker("  My Song|||/tmp/mirolune_yt/abc.m4a\n");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->title, "My Song");
  EXPECT_EQ(m->path, "/tmp/mirolune_yt/abc.m4a");

  // A title may itself contain the separator. Splitting at the first one would give the title "A"
  // and a path starting with " B|||", which names no file.
  auto bars = parse_import_marker("A ||| B|||/tmp/mirolune_yt/abc.mp4");
  ASSERT_TRUE(bars);
  EXPECT_EQ(bars->title, "A ||| B");
  EXPECT_EQ(bars->path, "/tmp/mirolune_yt/abc.mp4");

  // Unicode white space around the line is trimmed as well (a no-break space, an em space).
  auto spaced = parse_import_marker("\xC2\xA0Song|||/tmp/mirolune_yt/abc.m4a\xE2\x80\x83\r\n");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->title, "Song");
  EXPECT_EQ(spaced->path, "/tmp/mirolune_yt/abc.m4a");

  // A line without the separator gives no marker at all, rather than one with an empty title or
  // path.
  EXPECT_FALSE(parse_import_marker("no separator here\n"));
  EXPECT_FALSE(parse_import_marker(""));
}

// The code becomes an argument of the downloader, where a leading hyphen could read as an option
// and "fr.*" as a pattern for several languages. "é" fails because only ASCII letters count.
TEST(YoutubeSubtitleLang, LettersDigitsHyphenAndUnderscoreNotLeadingHyphen) {
  for (const char* ok : {"en", "pt-BR", "zh_Hant", "en-US-x1", "a"}) EXPECT_TRUE(validate_subtitle_lang(ok).ok()) << ok;
  for (const char* bad : {"", "-en", "--exec", "en US", "en;rm", "fr.*", "é"}) {
    auto r = validate_subtitle_lang(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "invalid subtitle language");
  }
}

// The byte FF cannot occur in UTF-8 and turns into U+FFFD, which is the three bytes EF BF BD. The
// valid pair C3 B4 passes unchanged.
TEST(YoutubeText, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(utf8_lossy("ok \xFF end"), "ok \xEF\xBF\xBD end");
  EXPECT_EQ(utf8_lossy("Ph\xC3\xB4ng"), "Ph\xC3\xB4ng");
}

// Members the updater does not need, here body and size, are ignored. A needed one that is absent
// or of the wrong type refuses the whole record, even when it is missing from just one asset.
TEST(YtdlpRelease, ReadsTagAndAssetsAndRefusesMalformedRecords) {
  auto ok = parse_github_release(
      R"({"tag_name":"2025.01.02","body":"notes","assets":[{"name":"yt-dlp_linux","browser_download_url":"https://x/a","size":3}]})");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->tag_name, "2025.01.02");
  ASSERT_EQ(ok->assets.size(), 1u);
  EXPECT_EQ(ok->assets[0].name, "yt-dlp_linux");
  EXPECT_EQ(ok->assets[0].browser_download_url, "https://x/a");

  struct Case {
    const char* body;
    const char* error;
  };
  // The last two rows differ in kind: text after a complete object makes the body invalid JSON,
  // while [1] is valid JSON of the wrong shape.
  const Case bad[] = {
      {R"({"assets":[]})", "failed to read the release record: missing field `tag_name`"},
      {R"({"tag_name":5,"assets":[]})", "failed to read the release record: `tag_name` is not a string"},
      {R"({"tag_name":"t"})", "failed to read the release record: missing field `assets`"},
      {R"({"tag_name":"t","assets":[{"name":"a"}]})",
       "failed to read the release record: missing field `browser_download_url`"},
      {R"({"tag_name":"t","assets":[]} x)", "failed to read the release record: not JSON"},
      {R"([1])", "failed to read the release record: not an object"},
  };
  for (const auto& c : bad) {
    auto r = parse_github_release(c.body);
    ASSERT_FALSE(r.ok()) << c.body;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(YtdlpRelease, FindsTheListedChecksumOfOneAsset) {
  // The second sum is in capitals and its name carries the "*" that checksum tools write for
  // binary mode. The lookup must drop the star and answer in lower case, and must match whole
  // names, since yt-dlp begins the other two names as well.
  const std::string a(64, 'a'), b = std::string(63, 'B') + "C";
  std::string sums = a + "  yt-dlp\n" + b + " *yt-dlp_linux\n" + std::string(64, 'c') + "  yt-dlp_linux.zip\n";
  EXPECT_EQ(find_checksum(sums, "yt-dlp_linux"), std::string(63, 'b') + "c");
  EXPECT_EQ(find_checksum(sums, "yt-dlp"), a);
  EXPECT_EQ(find_checksum(sums, "yt-dlp.exe"), std::nullopt);
  // This sum has the right length, 2 + 62 = 64 characters, but "z" is not a hex digit, so the
  // entry counts as not listed.
  EXPECT_EQ(find_checksum("zz" + std::string(62, '0') + "  yt-dlp\n", "yt-dlp"), std::nullopt);
}

// Plain http passes for loopback hosts, with or without a port, which lets the update tests use a
// local feed server. The host is compared as a whole, so 127.0.0.1.example.com is refused, and
// loopback does not excuse another scheme such as ftp.
TEST(YtdlpRelease, FetchesHttpsOrLoopbackHttpOnly) {
  for (const char* ok : {"https://api.github.com/repos/yt-dlp/yt-dlp/releases/latest", "http://127.0.0.1:8080/feed",
                         "http://localhost/feed", "http://[::1]:9/x"})
    EXPECT_TRUE(check_fetch_url(ok).ok()) << ok;
  for (const char* bad : {"http://example.com/feed", "http://127.0.0.1.example.com/x", "ftp://127.0.0.1/x",
                          "file:///etc/passwd", "not a url"}) {
    auto r = check_fetch_url(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), std::string("refusing to fetch ") + bad + ": only https addresses are allowed");
  }
}

}  // namespace
}  // namespace mirolune
