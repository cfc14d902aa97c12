/*
 * Turns compact tables of commands into a permission catalogue, resolves the main window's grant
 * against it, and answers whether a window may call a command. The tables are expanded once into
 * owned strings; resolve_main_grant then follows each grant line through default sets down to
 * single permissions and collects the commands under the names the page sends. check_grant looks a
 * name up in that result. Denials are gathered separately and applied last, so they win over
 * allowances whatever the order. scope_path_matches stands apart and matches one path against one
 * pattern.
 */
#include "config/permissions.h"

#include <functional>
#include <set>

namespace mirolune::config {

namespace {

// A permission that does not follow the allow-/deny- rule of one command each.
struct ExtraSource {
  std::string_view name;
  std::string_view allow;  // space-separated commands
  std::string_view deny;
  std::string_view scope_allow;  // JSON list, or empty
};

// An area: its commands (each gets "allow-" and "deny-" with "-" for "_"), its extras and its default set.
struct AreaSource {
  std::string_view name;
  std::string_view commands;
  // Space-separated references. A bare name means a permission of this area, while one with a
  // colon names its area too, as the "core" entry does to pull in the other areas' defaults.
  std::string_view default_set;
  // Names here are used as written. An extra may share a command with another permission:
  // "allow-ask" allows "message", and granting "deny-ask" would remove "message" altogether, even
  // if another permission allowed it.
  std::vector<ExtraSource> extras = {};
};

const std::vector<AreaSource>& catalogue_source() {
  static const std::vector<AreaSource> areas = {
      {"core", "",
       "core:path:default core:event:default core:window:default core:webview:default core:app:default "
       "core:image:default core:resources:default core:menu:default core:tray:default"},
      {"core:app",
       "app_hide app_show bundle_type default_window_icon fetch_data_store_identifiers identifier name "
       "register_listener remove_data_store remove_listener set_app_theme set_dock_visibility "
       "supports_multiple_windows version shell_version",
       "allow-version allow-name allow-shell-version allow-identifier allow-bundle-type allow-register-listener "
       "allow-remove-listener allow-supports-multiple-windows"},
      {"core:event", "emit emit_to listen unlisten", "allow-listen allow-unlisten allow-emit allow-emit-to"},
      {"core:image", "from_bytes from_path new rgba size",
       "allow-new allow-from-bytes allow-from-path allow-rgba allow-size"},
      {"core:menu",
       "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
       "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
       "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text",
       "allow-new allow-append allow-prepend allow-insert allow-remove allow-remove-at allow-items allow-get "
       "allow-popup allow-create-default allow-set-as-app-menu allow-set-as-window-menu allow-text allow-set-text "
       "allow-is-enabled allow-set-enabled allow-set-accelerator allow-set-as-windows-menu-for-nsapp "
       "allow-set-as-help-menu-for-nsapp allow-is-checked allow-set-checked allow-set-icon"},
      {"core:path", "basename dirname extname is_absolute join normalize resolve resolve_directory",
       "allow-resolve-directory allow-resolve allow-normalize allow-join allow-dirname allow-extname "
       "allow-basename allow-is-absolute"},
      {"core:resources", "close", "allow-close"},
      {"core:tray",
       "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu "
       "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible",
       "allow-new allow-get-by-id allow-remove-by-id allow-set-icon allow-set-menu allow-set-tooltip "
       "allow-set-title allow-set-visible allow-set-temp-dir-path allow-set-icon-as-template "
       "allow-set-icon-with-as-template allow-set-show-menu-on-left-click"},
      {"core:webview",
       "clear_all_browsing_data create_webview create_webview_window get_all_webviews internal_toggle_devtools "
       "print reparent set_webview_auto_resize set_webview_background_color set_webview_focus "
       "set_webview_position set_webview_size set_webview_zoom webview_close webview_hide webview_position "
       "webview_show webview_size",
       "allow-get-all-webviews allow-webview-position allow-webview-size allow-internal-toggle-devtools"},
      {"core:window",
       "activity_name available_monitors center close create current_monitor cursor_position destroy "
       "get_all_windows hide inner_position inner_size internal_toggle_maximize is_always_on_top is_closable "
       "is_decorated is_enabled is_focused is_fullscreen is_maximizable is_maximized is_minimizable is_minimized "
       "is_resizable is_visible maximize minimize monitor_from_point outer_position outer_size primary_monitor "
       "request_user_attention scale_factor scene_identifier set_always_on_bottom set_always_on_top "
       "set_background_color set_badge_count set_badge_label set_closable set_content_protected set_cursor_grab "
       "set_cursor_icon set_cursor_position set_cursor_visible set_decorations set_effects set_enabled set_focus "
       "set_focusable set_fullscreen set_icon set_ignore_cursor_events set_max_size set_maximizable set_min_size "
       "set_minimizable set_overlay_icon set_position set_progress_bar set_resizable set_shadow "
       "set_simple_fullscreen set_size set_size_constraints set_skip_taskbar set_theme set_title "
       "set_title_bar_style set_visible_on_all_workspaces show start_dragging start_resize_dragging theme title "
       "toggle_maximize unmaximize unminimize",
       "allow-get-all-windows allow-scale-factor allow-inner-position allow-outer-position allow-inner-size "
       "allow-outer-size allow-is-fullscreen allow-is-minimized allow-is-maximized allow-is-focused "
       "allow-is-decorated allow-is-resizable allow-is-maximizable allow-is-minimizable allow-is-closable "
       "allow-is-visible allow-is-enabled allow-title allow-current-monitor allow-primary-monitor "
       "allow-monitor-from-point allow-available-monitors allow-cursor-position allow-theme "
       "allow-is-always-on-top allow-activity-name allow-scene-identifier allow-internal-toggle-maximize"},
      {"dialog",
       "message open save",
       "allow-message allow-save allow-open",
       {{"allow-ask", "message", "", ""},
        {"deny-ask", "", "message", ""},
        {"allow-confirm", "message", "", ""},
        {"deny-confirm", "", "message", ""}}},
      {"log", "log", "allow-log"},
      // The shell's media copies for the window's media elements (open, write chunks, close or abandon, release;
      // adopt: a copy the shell makes itself of a file chosen in the window's dialog or dropped on it; dropped: the
      // files just dropped on the window; give: the downloader's file given to the page from its path) and the sound
      // of a copy decoded by the encoder, with its waveform peaks; a copy's length and streams as the encoder reads
      // them.
      {"media", "open write close abandon adopt dropped give release sound peaks probe",
       "allow-open allow-write allow-close allow-abandon allow-adopt allow-dropped allow-give allow-release "
       "allow-sound allow-peaks allow-probe"},
      {"opener",
       "open_path open_url reveal_item_in_dir",
       "allow-open-url allow-reveal-item-in-dir allow-default-urls",
       {{"allow-default-urls", "", "",
         R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"}}},
      {"process", "exit restart", "allow-exit allow-restart"},
      {"shell", "execute kill open spawn stdin_write", "allow-open"},
      {"updater", "check download download_and_install install",
       "allow-check allow-download allow-install allow-download-and-install"},
  };
  return areas;
}

// A grant line: a permission reference and the scope entries the grant adds to it.
struct GrantSource {
  // Needs its area in front, because resolving starts with no home area: a bare name here would
  // fail as an unknown area.
  std::string_view permission;
  std::string_view scope_allow;  // JSON list, or empty
};

// A line ending in "default" brings a whole set, the others one permission. So
// "process:allow-restart" grants restart alone, and exit stays refused.
const std::vector<GrantSource>& main_grant_source() {
  static const std::vector<GrantSource> grant = {
      {"core:default", ""},          {"dialog:allow-open", ""},
      {"dialog:allow-save", ""},     {"opener:allow-open-path", R"([{"path":"**"}])"},
      {"process:allow-restart", ""}, {"shell:allow-open", ""},
      {"updater:default", ""},       {"media:default", ""},
  };
  return grant;
}

constexpr std::string_view kMainWindow = "main";

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

// Used for permission names only: "emit_to" becomes "emit-to" there, while the command itself
// keeps its underscores.
std::string dashed(std::string_view command) {
  std::string out(command);
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

// Empty text means no scope at all, which stays distinct from an empty list.
std::optional<Json> parse_scope(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return Json::parse(text);
}

// "core:window:allow-title" -> {"core:window", "allow-title"}; a bare name belongs to `home`.
std::pair<std::string, std::string> split_reference(std::string_view home, std::string_view ref) {
  // Area names contain colons themselves, so the last one is the divider; cutting
  // "core:path:default" at the first would look for an area called "core".
  auto colon = ref.rfind(':');
  if (colon == std::string_view::npos) return {std::string(home), std::string(ref)};
  return {std::string(ref.substr(0, colon)), std::string(ref.substr(colon + 1))};
}

}  // namespace

// Built on first use and kept for the life of the program, so pointers into it stay valid. Each
// command yields two permissions: the four commands of "core:event" make eight, in table order,
// and an area's extras follow its generated ones.
const std::vector<PermissionArea>& permission_catalogue() {
  static const std::vector<PermissionArea> catalogue = [] {
    std::vector<PermissionArea> out;
    for (const auto& src : catalogue_source()) {
      PermissionArea area;
      area.name = std::string(src.name);
      area.default_set = words(src.default_set);
      for (const auto& command : words(src.commands)) {
        area.permissions.push_back(Permission{"allow-" + dashed(command), {command}, {}, std::nullopt});
        area.permissions.push_back(Permission{"deny-" + dashed(command), {}, {command}, std::nullopt});
      }
      for (const auto& extra : src.extras)
        area.permissions.push_back(
            Permission{std::string(extra.name), words(extra.allow), words(extra.deny), parse_scope(extra.scope_allow)});
      out.push_back(std::move(area));
    }
    return out;
  }();
  return catalogue;
}

std::string plugin_command_name(std::string_view area, std::string_view command) {
  constexpr std::string_view core = "core:";
  // Removes the prefix with its colon, so "core:window" and "set_title" give
  // "plugin:window|set_title"; other areas, such as "dialog", keep their full name.
  if (area.starts_with(core)) area.remove_prefix(core.size());
  std::string out = "plugin:";
  out.append(area).append("|").append(command);
  return out;
}

// A reference that cannot be found ends the whole resolution with an error; a partial grant is
// never returned. The result holds its own strings and scope lists and does not point into the
// catalogue.
Result<Grant> resolve_main_grant(const std::vector<PermissionArea>& catalogue) {
  auto find_area = [&](std::string_view name) -> const PermissionArea* {
    for (const auto& area : catalogue)
      if (area.name == name) return &area;
    return nullptr;
  };
  Grant grant;
  std::set<std::string> denied;
  // Declared before it is assigned because the lambda calls itself by this name, which an auto
  // variable could not do.
  std::function<Result<void>(std::string_view, std::string_view, const std::optional<Json>&)> add;
  add = [&](std::string_view home, std::string_view ref, const std::optional<Json>& extra_scope) -> Result<void> {
    auto [area_name, name] = split_reference(home, ref);
    const PermissionArea* area = find_area(area_name);
    if (area == nullptr) return fail("unknown permission area " + area_name);
    // Expands a set by calling add for each member, with this area as the home of bare names.
    // "core:default" leads to "core:event:default", then to "allow-listen" in "core:event", and
    // ends as "plugin:event|listen". The scope of the grant line goes along to each member. A set
    // must not lead back to itself, as nothing here would end the recursion.
    if (name == "default") {
      for (const auto& member : area->default_set) {
        auto r = add(area->name, member, extra_scope);
        if (!r) return r;
      }
      return {};
    }
    const Permission* permission = nullptr;
    // The loop runs to the end, so of two permissions with the same name the later one counts: an
    // extra would override a generated one.
    for (const auto& p : area->permissions)
      if (p.name == name) permission = &p;
    if (permission == nullptr) return fail("unknown permission " + area_name + ":" + name);
    for (const auto& command : permission->deny) denied.insert(plugin_command_name(area->name, command));
    for (const auto& command : permission->allow) {
      // Finds or creates the entry, so a command reached twice keeps one entry. Windows are
      // assigned, not appended, which avoids duplicates, while scope entries add up.
      auto& entry = grant.allowed[plugin_command_name(area->name, command)];
      entry.windows = {std::string(kMainWindow)};
      // Without a scope the field stays unset. The array is created on the first scope only, so a
      // later grant of the same command extends it.
      if (extra_scope) {
        if (!entry.scope_allow) entry.scope_allow = Json::array();
        for (const auto& item : *extra_scope) entry.scope_allow->push_back(item);
      }
    }
    return {};
  };
  for (const auto& line : main_grant_source()) {
    auto r = add("", line.permission, parse_scope(line.scope_allow));
    if (!r) return std::move(r).take_error();
  }
  for (const auto& name : denied) grant.allowed.erase(name);
  return grant;
}

// The pointer leads into grant, so it is valid only while that object lives and keeps the entry.
Result<const GrantEntry*> check_grant(const Grant& grant, std::string_view window, std::string_view command) {
  auto it = grant.allowed.find(command);
  if (it != grant.allowed.end())
    for (const auto& pattern : it->second.windows)
      if (pattern == window) return &it->second;
  // An unknown command and a known one from another window get the same text, so the caller cannot
  // tell them apart.
  std::string text = "Command ";
  text.append(command).append(" not allowed by ACL");
  return fail(std::move(text));
}

bool scope_path_matches(std::string_view pattern, std::string_view path) {
  // Backtracking glob: "**" crosses "/", "*" and "?" do not.
  if (pattern.empty()) return path.empty();
  // Must be tested before the single star, or "**" would be read as two stars that stop at "/".
  if (pattern.starts_with("**")) {
    std::string_view rest = pattern.substr(2);
    for (std::size_t i = 0; i <= path.size(); ++i)
      if (scope_path_matches(rest, path.substr(i))) return true;
    return false;
  }
  if (pattern[0] == '*') {
    std::string_view rest = pattern.substr(1);
    for (std::size_t i = 0; i <= path.size(); ++i) {
      if (scope_path_matches(rest, path.substr(i))) return true;
      if (i < path.size() && path[i] == '/') return false;
    }
    return false;
  }
  if (path.empty()) return false;
  // Compares single bytes, so case matters and "?" covers only one byte of a longer UTF-8
  // character.
  if (pattern[0] == '?' ? path[0] == '/' : pattern[0] != path[0]) return false;
  return scope_path_matches(pattern.substr(1), path.substr(1));
}

}  // namespace mirolune::config
