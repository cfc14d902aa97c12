#include "shell/updater_service.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "lib/args.h"
#include "shell/shell_app.h"
#include "shell/support/event_hub.h"
#include "shell/updater/updater.h"

namespace mirolune::shell {

namespace {

// The manifest address and the signing key come only from the configuration compiled into the program; nothing
// at run time (environment, files) can point the updater at another feed or make it trust another key.
std::string endpoint(const ShellApp& app) {
  const auto& endpoints = app.context().updater.endpoints;
  return endpoints.empty() ? std::string() : endpoints.front();
}

std::string pubkey(const ShellApp& app) { return app.context().updater.pubkey; }

// The running program's file; after a replacement the kernel appends " (deleted)" to the old inode's name.
std::filesystem::path running_executable() {
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  constexpr std::string_view deleted = " (deleted)";
  if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  return path;
}

// Offers by resource id. The shell holds the offers (page reloads drop them); this map only finds them again.
std::map<std::uint32_t, std::weak_ptr<updater::Offer>>& offers() {
  static std::map<std::uint32_t, std::weak_ptr<updater::Offer>> map;
  return map;
}

std::atomic<bool> installing{false};

}  // namespace

void updater_check(ShellApp& app, const Request&, const config::GrantEntry&, Reply reply) {
  std::string url = endpoint(app);
  config::SemVer current = app.context().package.version;
  std::thread([&app, url, current, reply = std::move(reply)]() mutable {
    auto offer = updater::check_for_update(url, current);
    if (!offer) return reply(std::move(offer).take_error());
    if (!*offer) return reply(Answer::null());
    auto held = std::make_shared<updater::Offer>(std::move(**offer));
    app.main_queue().post([&app, held, reply = std::move(reply)] {
      std::uint32_t rid = app.add_resource(held);
      offers()[rid] = held;
      reply(Answer::value(updater::offer_json(*held, rid)));
    });
  }).detach();
}

void updater_download_and_install(ShellApp& app, const Request& req, const config::GrantEntry&, Reply reply) {
  auto rid = args::u32(req, "download_and_install", "rid");
  if (!rid) return reply(std::move(rid).take_error());
  auto channel = req.is_raw() || !req.json().is_object() || !req.json().contains("onEvent")
                     ? std::nullopt
                     : parse_channel_reference(req.json()["onEvent"]);
  if (!channel) return reply(fail(args::invalid("download_and_install", "onEvent", "expected a channel")));
  auto found = offers().find(*rid);
  std::shared_ptr<updater::Offer> offer = found == offers().end() ? nullptr : found->second.lock();
  if (!offer) return reply(fail("no update with resource id " + std::to_string(*rid)));
  if (installing.exchange(true)) return reply(fail("an update is already being installed"));
  auto sender = std::make_shared<ChannelSender>(app, *channel);
  std::thread([offer, sender, key = pubkey(app), reply = std::move(reply)]() mutable {
    auto done = updater::download_and_install(*offer, key, running_executable(),
                                              [&](Json message) { sender->send(std::move(message)); });
    sender->end();
    installing = false;
    if (!done) return reply(std::move(done).take_error());
    reply(Answer::null());
  }).detach();
}

}  // namespace mirolune::shell
