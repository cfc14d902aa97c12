// The permission catalogue and the main window's grant of the shell's built-in commands.
#include "config/permissions.h"

#include <gtest/gtest.h>

#include <map>

namespace mirolune::config {
namespace {

// Resolves the grant once and shares it between the tests. If resolving fails, the failure is
// recorded and an empty grant is returned, so later comparisons fail instead of reading a value
// that is not there.
const Grant& main_grant() {
  static const Grant grant = [] {
    auto g = resolve_main_grant(permission_catalogue());
    // EXPECT is used because ASSERT returns without a value, which a function that returns a Grant
    // cannot do.
    EXPECT_TRUE(g.ok()) << (g.ok() ? "" : g.error());
    return g.ok() ? *g : Grant{};
  }();
  return grant;
}

TEST(PermissionCatalogue, HoldsSeventeenAreasAndTheirPermissions) {
  const auto& catalogue = permission_catalogue();
  std::map<std::string, std::size_t> per_area;
  std::size_t total = 0;
  for (const auto& area : catalogue) {
    per_area[area.name] = area.permissions.size();
    // The total is summed apart from the map. Two areas with the same name would overwrite each
    // other in per_area, but both would still count here.
    total += area.permissions.size();
  }
  // "core" is listed although it has no permissions of its own; its parts are separate areas named
  // "core:...".
  const std::map<std::string, std::size_t> expected = {
      {"core", 0},          {"core:app", 30},     {"core:event", 8},     {"core:image", 10},
      {"core:menu", 44},    {"core:path", 16},    {"core:resources", 2}, {"core:tray", 24},
      {"core:webview", 36}, {"core:window", 156}, {"dialog", 10},        {"log", 2},
      {"media", 22},        {"opener", 7},        {"process", 4},        {"shell", 10},
      {"updater", 8},
  };
  EXPECT_EQ(per_area, expected);
  EXPECT_EQ(total, 389u);
}

TEST(PermissionCatalogue, NamesFollowTheAllowDenyRuleWithItsExceptions) {
  // These pointers are used after the loop, so the catalogue has to hand out a reference to
  // storage that lasts.
  const PermissionArea* dialog = nullptr;
  const PermissionArea* opener = nullptr;
  for (const auto& area : permission_catalogue()) {
    if (area.name == "dialog") dialog = &area;
    if (area.name == "opener") opener = &area;
  }
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(opener, nullptr);
  std::map<std::string, const Permission*> by_name;
  for (const auto& p : dialog->permissions) by_name[p.name] = &p;
  // The prefix keeps the two areas apart in one map, where an equal name from opener would
  // otherwise replace the one from dialog.
  for (const auto& p : opener->permissions) by_name["opener:" + p.name] = &p;
  // operator[] would insert a null pointer for a missing name, so the name is looked up first and
  // followed only then.
  ASSERT_TRUE(by_name.count("allow-ask"));
  // The usual rule turns "allow-x-y" into the command "x_y". Here both ask and confirm stand for
  // the single command `message`, for allow as well as for deny.
  EXPECT_EQ(by_name["allow-ask"]->allow, std::vector<std::string>{"message"});
  EXPECT_EQ(by_name["deny-confirm"]->deny, std::vector<std::string>{"message"});
  ASSERT_TRUE(by_name.count("opener:allow-reveal-item-in-dir"));
  EXPECT_EQ(by_name["opener:allow-reveal-item-in-dir"]->allow, std::vector<std::string>{"reveal_item_in_dir"});
  const Permission* urls = by_name["opener:allow-default-urls"];
  ASSERT_NE(urls, nullptr);
  // This permission opens no command by itself; it only adds address patterns to the scope.
  EXPECT_TRUE(urls->allow.empty());
  EXPECT_EQ(*urls->scope_allow,
            Json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
}

TEST(MainGrant, ResolvesToItsCommandsByArea) {
  std::map<std::string, int> per_area;
  for (const auto& [name, entry] : main_grant().allowed) {
    auto bar = name.find('|');
    // "plugin:dialog|open" is counted under "plugin:dialog". A name without a bar would be kept
    // whole and show up as an area that is not expected.
    per_area[name.substr(0, bar)]++;
    EXPECT_EQ(entry.windows, std::vector<std::string>{"main"}) << name;
  }
  const std::map<std::string, int> expected = {
      {"plugin:app", 8},     {"plugin:event", 4},     {"plugin:image", 5},  {"plugin:menu", 22},
      {"plugin:path", 8},    {"plugin:resources", 1}, {"plugin:tray", 12},  {"plugin:webview", 4},
      {"plugin:window", 28}, {"plugin:dialog", 2},    {"plugin:opener", 1}, {"plugin:process", 1},
      {"plugin:shell", 1},   {"plugin:updater", 4},   {"plugin:media", 11},
  };
  EXPECT_EQ(per_area, expected);
  // The fifteen counts above add up to 112. The log area is in the catalogue but has no command in
  // this grant.
  EXPECT_EQ(main_grant().allowed.size(), 112u);
}

TEST(MainGrant, AllowsWhatThePageUsesAndRefusesTheRest) {
  struct Case {
    const char* window;
    const char* command;
    bool allowed;
  };
  // The refused rows cover three causes: a command that exists but is not granted, a command of an
  // unknown plugin, and a granted command called from another window.
  const Case cases[] = {
      {"main", "plugin:event|listen", true},
      {"main", "plugin:event|unlisten", true},
      {"main", "plugin:dialog|open", true},
      {"main", "plugin:dialog|save", true},
      {"main", "plugin:opener|open_path", true},
      {"main", "plugin:shell|open", true},
      {"main", "plugin:resources|close", true},
      {"main", "plugin:process|restart", true},
      {"main", "plugin:updater|check", true},
      {"main", "plugin:updater|download_and_install", true},
      {"main", "plugin:window|internal_toggle_maximize", true},
      {"main", "plugin:app|shell_version", true},
      {"main", "plugin:media|open", true},
      {"main", "plugin:media|write", true},
      {"main", "plugin:media|close", true},
      {"main", "plugin:media|abandon", true},
      {"main", "plugin:media|adopt", true},
      {"main", "plugin:media|dropped", true},
      {"main", "plugin:media|give", true},
      {"main", "plugin:media|release", true},
      {"main", "plugin:media|sound", true},
      {"main", "plugin:media|peaks", true},
      {"main", "plugin:media|probe", true},
      {"other", "plugin:media|open", false},
      {"main", "plugin:shell|execute", false},
      {"main", "plugin:shell|spawn", false},
      {"main", "plugin:shell|kill", false},
      {"main", "plugin:opener|open_url", false},
      {"main", "plugin:opener|reveal_item_in_dir", false},
      {"main", "plugin:dialog|message", false},
      {"main", "plugin:process|exit", false},
      {"main", "plugin:log|log", false},
      {"main", "plugin:window|close", false},
      {"main", "plugin:webview|print", false},
      {"main", "plugin:app|app_hide", false},
      {"main", "plugin:nothing|here", false},
      {"other", "plugin:dialog|open", false},
  };
  for (const auto& c : cases) {
    auto r = check_grant(main_grant(), c.window, c.command);
    EXPECT_EQ(r.ok(), c.allowed) << c.window << " " << c.command;
    // The text is the same for each cause of refusal, so a caller cannot tell them apart. The
    // second condition keeps error() from being read when a command was wrongly allowed.
    if (!c.allowed && !r.ok()) EXPECT_EQ(r.error(), std::string("Command ") + c.command + " not allowed by ACL");
  }
}

TEST(MainGrant, OpenPathScopeCoversEveryPath) {
  auto entry = check_grant(main_grant(), "main", "plugin:opener|open_path");
  ASSERT_TRUE(entry.ok());
  // The result holds a pointer to the entry and the entry an optional scope, hence the two
  // dereferences and a third for the scope.
  EXPECT_EQ(*(*entry)->scope_allow, Json::parse(R"([{"path":"**"}])"));
  // The dialog command has no scope at all, which is not the same as a scope with an empty list.
  EXPECT_FALSE(main_grant().allowed.at("plugin:dialog|open").scope_allow.has_value());
}

TEST(ScopePath, GlobsStayInsideOneNameUnlessDoubled) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"**", "/home/ana/Videos/song.mp4", true},
      {"**", "", true},
      {"**", "relative/dir", true},
      {"/home/*", "/home/ana", true},
      {"/home/*", "/home/ana/Videos", false},
      {"/home/**/*.mp4", "/home/ana/Videos/song.mp4", true},
      {"/home/**/*.mp4", "/home/ana/Videos/song.mov", false},
      {"/tmp/?.txt", "/tmp/a.txt", true},
      {"/tmp/?.txt", "/tmp/ab.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope_path_matches(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
}

}  // namespace
}  // namespace mirolune::config
