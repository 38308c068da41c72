/*
 * Queues disc lookups, works them off one at a time on a worker thread and posts the results to
 * the event loop. For each job the cache is tried first, then the titles are requested and after
 * them the cover, with the caller told after each step. The mutex guards the queue and the stop
 * flag, while the request timing belongs to the worker alone. Jobs hold their ticket weakly, so
 * once the caller drops it, queued work, further requests and posted results lapse. Failures
 * travel as LookupError up to the worker's loop, which warns and goes on to the next job.
 */
#include "lookup/OnlineLookup.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "events/EventLoop.h"
#include "lookup/DiscId.h"
#include "lookup/HttpClient.h"
#include "lookup/LookupCache.h"
#include "lookup/WebAnswers.h"
#include "setup/Setup.h"

namespace lookup {
namespace {

using Clock = std::chrono::steady_clock;

// The biggest answers taken: a disc's releases in JSON (a boxed set with a
// hundred releases stays well under this), and a 250 px cover.
constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxCoverBytes = 1024 * 1024;

std::string WithoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Whether `image` begins as a picture of `type` does.
bool LooksLike(const std::string& type, const std::string& image) {
  // The opening bytes are compared because the content type is only the server's word: an error
  // page labelled image/jpeg fails here.
  if (type == "image/jpeg") return image.rfind("\xFF\xD8\xFF", 0) == 0;
  if (type == "image/png") return image.rfind("\x89PNG\r\n\x1A\n", 0) == 0;
  // Refusing other types also keeps WriteCover to its two file extensions.
  return false;
}

class OnlineLookup final : public TitleLookup {
 public:
  OnlineLookup(LookupSettings settings, events::EventLoop& loop)
      : settings_(std::move(settings)), loop_(loop), cache_(settings_.cache_folder), http_(settings_.user_agent) {
    settings_.musicbrainz_url = WithoutTrailingSlash(settings_.musicbrainz_url);
    settings_.coverart_url = WithoutTrailingSlash(settings_.coverart_url);
    // Started last, once the addresses are trimmed and the other members exist, because the worker
    // reads the settings without a lock.
    worker_ = std::thread([this] { Run(); });
  }

  ~OnlineLookup() override {
    {
      // Set under the lock so that the worker cannot test the flag, miss the notification and then
      // go to sleep.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // The notification ends a wait on `wake_`, but a worker blocked inside Get does not see it;
    // Cancel reaches that one. Both have to come before the join, which would otherwise wait out
    // the request or the hold.
    http_.Cancel();
    worker_.join();
  }

  std::shared_ptr<void> Find(const drives::TableOfContents& toc, Found found) override {
    // The number is never read; only the ticket's lifetime matters. When no disc ID can be made,
    // the caller still gets a ticket, but no job is queued.
    auto ticket = std::make_shared<int>(0);
    const auto disc_id = DiscIdOf(toc);
    if (!disc_id) return ticket;
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(Job{*disc_id, ticket, std::move(found)});
    }
    wake_.notify_all();
    return ticket;
  }

 private:
  struct Job {
    std::string disc_id;
    std::weak_ptr<void> ticket;
    Found found;
  };

  void Run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        // Stopping wins over waiting jobs, which are dropped unasked.
        if (stopping_) return;
        job = std::move(pending_.front());
        pending_.pop_front();
      }
      if (job.ticket.expired()) continue;  // the disc went before its turn came
      try {
        Look(job);
      } catch (const LookupError& error) {
        // While stopping, a failure is the expected result of the cancel and deserves no warning.
        if (!Stopping()) platform::Warn(std::string("disc lookup: ") + error.what());
      }
    }
  }

  bool Stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }
  bool Wanted(const Job& job) { return !job.ticket.expired() && !Stopping(); }

  void Tell(const Job& job, const DiscTitles& titles) {
    // The closure copies what it needs and holds no pointer to this object, so it can run after
    // the lookup is gone. The ticket is tested again on the loop, since the disc may go between
    // posting and running.
    loop_.Post([ticket = job.ticket, found = job.found, titles] {
      if (!ticket.expired()) found(titles);
    });
  }

  void Look(const Job& job) {
    // Taken once: it judges the old record and stamps a new "unknown" one, whose age therefore
    // counts from before the request.
    const auto now = std::chrono::system_clock::now();
    std::optional<CachedDisc> disc = cache_.Read(job.disc_id, now);
    if (disc && !disc->known) return;  // unknown, and asked less than a day ago
    if (disc) {
      // Cached titles are told at once, and an unsettled cover then costs one request without
      // asking for the titles again.
      Tell(job, disc->titles);
      if (disc->cover_settled) return;
    } else {
      if (!Wanted(job)) return;
      disc = AskMusicBrainz(job.disc_id);
      if (!disc) {
        cache_.WriteUnknown(job.disc_id, now);
        return;
      }
      // Told before the write, so a full disk does not cost the caller the titles. The record is
      // saved before the cover is tried, so a failed cover leaves the titles cached.
      Tell(job, disc->titles);
      cache_.WriteKnown(job.disc_id, *disc);
    }
    if (!Wanted(job)) return;
    FetchCover(job, *disc);
  }

  // The release carrying the disc, or nullopt when the service knows none.
  std::optional<CachedDisc> AskMusicBrainz(const std::string& disc_id) {
    const HttpAnswer answer = Request(
        settings_.musicbrainz_url + "/ws/2/discid/" + disc_id + "?inc=recordings+artist-credits&fmt=json",
        "application/json");
    // Tested before Check, which throws for anything but 200. Only "not found" or an answer
    // without the disc is remembered as unknown; a busy or failing service leaves no record.
    if (answer.status == 404) return std::nullopt;
    Check(answer, "MusicBrainz");
    if (answer.content_type != "application/json")
      throw LookupError("MusicBrainz answered " + Shown(answer.content_type) + ", not JSON");
    const auto release = ReadDiscIdAnswer(answer.body, disc_id);
    if (!release) return std::nullopt;
    CachedDisc disc;
    disc.known = true;
    disc.release_id = release->release_id;
    disc.titles = release->titles;
    return disc;
  }

  void FetchCover(const Job& job, CachedDisc& disc) {
    const HttpAnswer answer =
        Request(settings_.coverart_url + "/release/" + disc.release_id + "/front-250", "image/jpeg, image/png");
    if (answer.status == 404) {
      // Settled with no address is stored as an empty cover name, so later lookups make no request
      // for it.
      disc.cover_settled = true;  // the release has no front cover
      cache_.WriteKnown(job.disc_id, disc);
      return;
    }
    Check(answer, "the Cover Art Archive");
    if (!LooksLike(answer.content_type, answer.body))
      throw LookupError("the Cover Art Archive answered " + Shown(answer.content_type) + ", not a JPEG or PNG picture");
    // WriteKnown takes the file name from this address, so the picture is stored first and the
    // earlier record is then replaced by one that names it.
    disc.titles.cover_url = cache_.WriteCover(job.disc_id, answer.content_type, answer.body);
    disc.cover_settled = true;
    cache_.WriteKnown(job.disc_id, disc);
    Tell(job, disc.titles);
  }

  static std::string Shown(const std::string& type) { return type.empty() ? "no content type" : type; }

  // Throws for an answer that is not a success; a busy service holds the
  // next request back for as long as it asks.
  void Check(const HttpAnswer& answer, const std::string& service) {
    if (answer.status == 200) return;
    if (answer.status == 503 || answer.status == 429) {
      // A Retry-After of 3600 s is cut to the default longest_hold of 600 s; none at all counts as
      // 0.
      const auto hold = std::min<std::chrono::seconds>(answer.retry_after.value_or(std::chrono::seconds(0)),
                                                       settings_.longest_hold);
      // The maximum only ever moves the time later, so a hold of 0 keeps the ordinary interval
      // that Request has already set.
      next_request_ = std::max(next_request_, Clock::now() + hold);
      throw LookupError(service + " is busy (HTTP " + std::to_string(answer.status) + ")" +
                        (answer.retry_after ? ", asked to wait " + std::to_string(hold.count()) + " s" : ""));
    }
    throw LookupError(service + " answered HTTP " + std::to_string(answer.status));
  }

  // One request, no sooner than the service allows.
  HttpAnswer Request(const std::string& url, const std::string& accept) {
    {
      std::unique_lock lock(mutex_);
      // A new job's notification also wakes this wait, but the predicate sends it back to sleep
      // until the time comes or the lookup stops. The lock is released before the network call, so
      // Find is not held up by it.
      wake_.wait_until(lock, next_request_, [this] { return stopping_; });
      if (stopping_) throw LookupError("stopped");
    }
    // The cap hangs on this exact string: a JSON request with another `accept` would get the
    // smaller picture cap.
    const std::size_t cap = accept == "application/json" ? kMaxAnswerBytes : kMaxCoverBytes;
    try {
      HttpAnswer answer = http_.Get(url, accept, cap, settings_.timeout);
      next_request_ = std::max(next_request_, Clock::now() + settings_.min_interval);
      return answer;
    } catch (...) {
      // Failed requests are spaced out too, and the interval runs from the end of a request, not
      // its start.
      next_request_ = std::max(next_request_, Clock::now() + settings_.min_interval);
      throw;
    }
  }

  LookupSettings settings_;
  events::EventLoop& loop_;
  LookupCache cache_;
  HttpClient http_;

  std::mutex mutex_;
  // Serves both the wait for a job and the wait for the next request's time.
  std::condition_variable wake_;
  bool stopping_ = false;
  std::deque<Job> pending_;  // in the order asked
  Clock::time_point next_request_{};  // worker thread only
  std::thread worker_;
};

}  // namespace

std::shared_ptr<TitleLookup> MakeOnlineLookup(LookupSettings settings, events::EventLoop& loop) {
  return std::make_shared<OnlineLookup>(std::move(settings), loop);
}

}  // namespace lookup
