#pragma once
// One HTTP GET at a time through libcurl, for the lookup's worker thread:
// redirects and TLS as libcurl does them (http and https only), a deadline
// for the whole exchange, a cap on the body, and a cancel that any thread
// may call to end a request in flight at once.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace lookup {

struct HttpAnswer {
  long status = 0;
  std::string content_type;  // lower case, without parameters
  std::string body;
  std::optional<std::chrono::seconds> retry_after;  // from a Retry-After in seconds
};

class HttpClient {
 public:
  explicit HttpClient(std::string user_agent);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Asks for `url`, accepting `accept`. Blocks the calling thread for at
  // most `timeout`. Throws LookupError when no answer comes (no network,
  // refused, timed out, cancelled) or its body exceeds `max_body` bytes.
  HttpAnswer Get(const std::string& url, const std::string& accept, std::size_t max_body,
                 std::chrono::milliseconds timeout);

  // Any thread: the request in flight, and every later one, fails at once.
  void Cancel();
  bool Cancelled() const { return cancelled_; }

 private:
  std::string user_agent_;
  void* multi_ = nullptr;  // the CURLM that waits, so Cancel can wake it
  std::atomic<bool> cancelled_{false};
};

}  // namespace lookup
