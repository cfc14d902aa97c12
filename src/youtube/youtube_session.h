// Managed state of the YouTube import.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "lib/result.h"

namespace mirolune {

class ChildProcess;

// A mutex-guarded slot for a child process, shared between a command and a worker.
struct ChildSlot {
  std::mutex mutex;
  std::shared_ptr<ChildProcess> child;
};

// Whether an import's worker runs, until after its final event; shared with the worker.
struct ImportWorkerEnd {
  std::mutex mutex;
  std::condition_variable ended;
  bool active = false;
};

struct YoutubeSession {
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<ChildSlot> child = std::make_shared<ChildSlot>();
  // Set by an accepted import until its worker ends.
  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<ImportWorkerEnd> worker_end = std::make_shared<ImportWorkerEnd>();
  // Set by a self-update while it runs. Each side sets its own flag before it reads the other's, so the
  // two refuse each other and the downloader is never replaced under a running import.
  std::atomic<bool> updating{false};
  // Registers, once per host, the step of Host::cancel_jobs() that stops a running downloader.
  std::once_flag cancel_hook;

  // The downloader's release feed; the build setting unless a test driver points it elsewhere.
  std::string release_feed_url() const;
  // Accepts an https address, or an http address of a loopback host (a feed served by a test).
  Result<void> set_release_feed_url(std::string url);

 private:
  mutable std::mutex feed_mutex_;
  std::string feed_url_;
};

}  // namespace mirolune
