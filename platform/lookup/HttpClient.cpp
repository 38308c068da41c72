/*
 * Fetches one URL at a time over libcurl, blocking the caller until the answer is complete, fails
 * or is cancelled. Get drives the transfer through the multi interface, because its poll can be
 * woken by Cancel while Get waits. During curl_multi_perform, libcurl calls OnBody and OnHeader,
 * which fill an Exchange on Get's stack. Failures of the transfer come out as LookupError, whereas
 * an HTTP error status is returned in the answer.
 */
#include "lookup/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "lookup/WebAnswers.h"

namespace lookup {
namespace {

struct Exchange {
  HttpAnswer answer;
  std::size_t max_body = 0;
  bool too_big = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* userdata) {
  auto& exchange = *static_cast<Exchange*>(userdata);
  const std::size_t bytes = size * count;
  // Checked before appending, so the stored body never exceeds max_body; a body of exactly that
  // size passes. The flag lets Get tell this abort from other write errors.
  if (exchange.answer.body.size() + bytes > exchange.max_body) {
    exchange.too_big = true;
    return 0;  // ends the transfer
  }
  exchange.answer.body.append(data, bytes);
  return bytes;
}

std::string Trimmed(std::string text) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), space));
  // base() of the reverse search points just past the last character kept, so this drops the line
  // ending libcurl leaves on a header.
  text.erase(std::find_if_not(text.rbegin(), text.rend(), space).base(), text.end());
  return text;
}

// Called once for each header line, which is not null-terminated. Returning anything but the full
// length would make libcurl abort the transfer.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* userdata) {
  auto& exchange = *static_cast<Exchange*>(userdata);
  const std::string line(data, size * count);
  const auto colon = line.find(':');
  if (colon == std::string::npos) {
    // A status line: a redirect's headers are forgotten.
    if (line.rfind("HTTP/", 0) == 0) exchange.answer.retry_after.reset();
    return size * count;
  }
  std::string name = line.substr(0, colon);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string value = Trimmed(line.substr(colon + 1));
  // Only the form in seconds is taken: "Retry-After: 120" gives 120 s, while an HTTP date fails
  // the digit test and is ignored. Nine digits at most keep stol within range.
  if (name == "retry-after" && !value.empty() && value.size() <= 9 &&
      std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
    exchange.answer.retry_after = std::chrono::seconds(std::stol(value));
  return size * count;
}

// Reduces a header such as "Text/HTML; charset=utf-8" to "text/html", so callers can compare it
// directly. A missing header gives an empty string.
std::string MediaType(const char* content_type) {
  if (!content_type) return "";
  std::string type = content_type;
  type = Trimmed(type.substr(0, type.find(';')));
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  return type;
}

void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpClient::HttpClient(std::string user_agent) : user_agent_(std::move(user_agent)) {
  InitialiseCurlOnce();
  multi_ = curl_multi_init();
  if (!multi_) throw LookupError("cannot start libcurl");
}

// Get must have returned by now, since it uses multi_ until its transfer is removed.
HttpClient::~HttpClient() { curl_multi_cleanup(multi_); }

void HttpClient::Cancel() {
  // The flag is set before the wake-up, so a woken Get sees it. A wake-up that arrives between
  // polls makes the next poll return at once. Nothing here clears the flag, so later calls to Get
  // throw too.
  cancelled_ = true;
  curl_multi_wakeup(multi_);
}

HttpAnswer HttpClient::Get(const std::string& url, const std::string& accept, std::size_t max_body,
                           std::chrono::milliseconds timeout) {
  if (cancelled_) throw LookupError("cancelled");
  std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) throw LookupError("cannot start libcurl");
  Exchange exchange;
  exchange.max_body = max_body;
  const std::string accept_line = "Accept: " + accept;
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(curl_slist_append(nullptr, accept_line.c_str()),
                                                             curl_slist_free_all);
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_USERAGENT, user_agent_.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
  // Turns down an answer whose declared length is too large before its body arrives; OnBody
  // enforces the limit whatever the server declares.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &exchange);

  CURLM* multi = multi_;
  if (curl_multi_add_handle(multi, e) != CURLM_OK) throw LookupError("cannot start libcurl");
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done && !cancelled_) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == e) {
        result = message->data.result;
        done = true;
      }
    }
    // Sleeps until there is socket activity, a libcurl timer is due, Cancel wakes it or a second
    // has passed.
    if (!done && !cancelled_) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  // Detached before any of the throws below, because the easy handle must leave the multi handle
  // before it is cleaned up.
  curl_multi_remove_handle(multi, e);
  // Tested first, so a transfer that finishes just as Cancel is called still counts as cancelled.
  if (cancelled_) throw LookupError("cancelled");
  if (!done) throw LookupError("libcurl failed");
  // Comes before the general check, which would report OnBody's abort as a mere write error.
  if (exchange.too_big || result == CURLE_FILESIZE_EXCEEDED)
    throw LookupError("the answer is larger than " + std::to_string(max_body) + " bytes");
  if (result != CURLE_OK) throw LookupError(curl_easy_strerror(result));
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &exchange.answer.status);
  const char* type = nullptr;
  curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &type);
  // The type string belongs to the easy handle, so it is copied while that handle still exists.
  exchange.answer.content_type = MediaType(type);
  return std::move(exchange.answer);
}

}  // namespace lookup
