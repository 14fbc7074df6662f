#include "platform/http_client.h"

#include <array>
#include <cstdlib>
#include <memory>

#include <curl/curl.h>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "platform/signals.h"

namespace tesmar {
namespace {

constexpr long MAX_REDIRECTS = 10;
constexpr long BUFFER_SIZE = 256 * 1024;

template <auto Free>
struct Deleter {
  void operator()(auto* handle) const { Free(handle); }
};
template <class T, auto Free>
using Owned = std::unique_ptr<T, Deleter<Free>>;

const char* kind_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "TimeoutError";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
      return "SSLError";
    case CURLE_PARTIAL_FILE:
      return "IncompleteRead";
    default:
      return "ConnectionError";
  }
}

bool is_loopback(const std::string& host) {
  return host == "localhost" || host == "[::1]" ||
         (host.starts_with("127.") && is_ascii_digits(remove_chars(host, ".")));
}

class Transfer {
 public:
  explicit Transfer(const HttpCall& call) : call_(call) {
    if (!easy_ || !multi_) throw std::bad_alloc();
    set_destination();
    set_headers();
    set_body();
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_BUFFERSIZE, BUFFER_SIZE);
    set(CURLOPT_ERRORBUFFER, message_.data());
    set_callback<&Transfer::take_header>(CURLOPT_HEADERFUNCTION, CURLOPT_HEADERDATA);
    set_callback<&Transfer::take_data>(CURLOPT_WRITEFUNCTION, CURLOPT_WRITEDATA);
    curl_multi_add_handle(multi_.get(), easy_.get());
  }

  ~Transfer() { curl_multi_remove_handle(multi_.get(), easy_.get()); }

  HttpReply run() {
    const CURLcode code = drive();
    if (thrown_) std::rethrow_exception(thrown_);
    if (code != CURLE_OK && !ended_by_caller_) {
      throw Error(kind_of(code), message_[0] ? message_.data() : curl_easy_strerror(code));
    }
    announce_head();
    return std::move(reply_);
  }

 private:
  void set(CURLoption option, auto value) { curl_easy_setopt(easy_.get(), option, value); }

  // No exception may cross curl's C frames: it is kept for run(), and the transfer aborted.
  template <size_t (Transfer::*Method)(char*, size_t)>
  void set_callback(CURLoption function, CURLoption data) {
    const curl_write_callback callback = [](char* bytes, size_t, size_t size, void* self) {
      auto& transfer = *static_cast<Transfer*>(self);
      try {
        const size_t result = (transfer.*Method)(bytes, size);
        transfer.idle_.reset();
        return result;
      } catch (...) {
        transfer.thrown_ = std::current_exception();
        return size_t{CURL_READFUNC_ABORT};
      }
    };
    set(function, callback);
    set(data, this);
  }

  void set_destination() {
    const std::optional<RequestUrl> url = parse_request_url(call_.url);
    if (!url) throw Error("ValueError", "not an http or https address");
    set(CURLOPT_URL, url->url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, call_.follow_redirects ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!call_.use_proxy || is_loopback(url->host)) set(CURLOPT_PROXY, "");
    if (!call_.from.empty()) set(CURLOPT_INTERFACE, ("host!" + call_.from).c_str());
    set_roots();
  }

  // The system's folder of roots is read only for the one that is needed. Its bundle holds the
  // same ones, and parsing it would cost each connection 50 ms and a MiB.
  void set_roots() {
    char* folder = nullptr;
    curl_easy_getinfo(easy_.get(), CURLINFO_CAPATH, &folder);
    const char* bundle = std::getenv("SSL_CERT_FILE");
    if (bundle || folder) set(CURLOPT_CAINFO, bundle);
  }

  void set_headers() {
    const auto add = [this](const std::string& line) {
      if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        throw Error("ValueError", "a header holds a line break");
      }
      headers_.reset(curl_slist_append(headers_.release(), line.c_str()));
    };
    for (const auto& [name, value] : call_.headers) add(name + ": " + value);
    add("Expect:");
    set(CURLOPT_HTTPHEADER, headers_.get());
  }

  void set_body() {
    if (!call_.body && call_.body_file.empty()) return;
    if (call_.body) {
      unsent_ = *call_.body;
    } else {
      upload_ = File::open(call_.body_file);
    }
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE,
        upload_ ? upload_->size() : static_cast<curl_off_t>(unsent_.size()));
    set_callback<&Transfer::give_data>(CURLOPT_READFUNCTION, CURLOPT_READDATA);
  }

  // Our own loop rather than curl_easy_perform, which knows no exact idle time-out and notices a
  // cancellation only once a second.
  CURLcode drive() {
    for (const Stopwatch total;;) {
      if (should_give_up(call_.cancelled)) throw Error("Cancelled", "the call was cancelled");
      int running = 0;
      const CURLMcode status = curl_multi_perform(multi_.get(), &running);
      if (status != CURLM_OK) throw Error("ConnectionError", curl_multi_strerror(status));
      if (running == 0) return curl_multi_info_read(multi_.get(), &running)->data.result;
      if (idle_.elapsed() > call_.timeout || total.elapsed() > call_.total_limit) {
        throw Error("TimeoutError", "timed out");
      }
      curl_multi_poll(multi_.get(), nullptr, 0, CANCEL_CHECK_MS, nullptr);
    }
  }

  size_t give_data(char* buffer, size_t size) {
    if (upload_) return upload_->read(buffer, size);
    const size_t count = unsent_.copy(buffer, size);
    unsent_.remove_prefix(count);
    return count;
  }

  size_t take_header(char* bytes, size_t size) {
    const std::string_view line(bytes, size);
    if (line.starts_with("HTTP/")) {
      reply_.headers.clear();  // those of a redirect
    } else if (contains(line, ":")) {
      reply_.headers.emplace_back(before(line, ":"), trim_chars(after(line, ":"), " \t\r\n"));
    }
    return size;
  }

  size_t take_data(char* bytes, size_t size) {
    announce_head();
    if (ended_by_caller_) return 0;
    if (call_.on_data) {
      ended_by_caller_ = !call_.on_data({bytes, size});
      return ended_by_caller_ ? 0 : size;
    }
    if (std::ssize(reply_.body.append(bytes, size)) > call_.max_body) {
      throw Error("ValueError", "the reply is too large");
    }
    return size;
  }

  void announce_head() {
    if (reply_.status != 0) return;
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    reply_.status = static_cast<int>(status);
    ended_by_caller_ = call_.on_head && !call_.on_head(reply_);
  }

  const HttpCall& call_;
  HttpReply reply_;
  std::string_view unsent_;
  std::optional<File> upload_;
  Stopwatch idle_;
  bool ended_by_caller_ = false;
  std::exception_ptr thrown_;
  std::array<char, CURL_ERROR_SIZE> message_{};
  Owned<curl_slist, curl_slist_free_all> headers_;
  Owned<CURL, curl_easy_cleanup> easy_{curl_easy_init()};
  Owned<CURLM, curl_multi_cleanup> multi_{curl_multi_init()};
};

}  // namespace

HttpReply http_request(const HttpCall& call) {
  [[maybe_unused]] static const CURLcode once = curl_global_init(CURL_GLOBAL_DEFAULT);
  ignore_broken_pipes();
  return Transfer(call).run();
}

HttpCall json_post(std::string url, const Json& body, Seconds timeout, const JsonStyle& style) {
  return {.url = std::move(url),
          .headers = {{"Content-Type", "application/json"}},
          .body = dump_json(body, style),
          .timeout = timeout};
}

std::optional<RequestUrl> parse_request_url(const std::string& url, const std::string& base) {
  const Owned<CURLU, curl_url_cleanup> handle(curl_url());
  const auto read = [&](const std::string& text) {
    return text.find('\0') == std::string::npos &&
           curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
  };
  const auto part = [&](CURLUPart which, unsigned flags = 0) -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(handle.get(), which, &text, flags) != CURLUE_OK) return std::nullopt;
    return Owned<char, curl_free>(text).get();
  };

  if ((!base.empty() && !read(base)) || !read(url)) return std::nullopt;
  const std::string scheme = part(CURLUPART_SCHEME).value_or("");
  if (scheme != "http" && scheme != "https") return std::nullopt;
  return RequestUrl{.url = part(CURLUPART_URL).value_or(""),
                    .scheme = scheme,
                    .host = to_lower(part(CURLUPART_HOST).value_or("")),
                    .port = std::stoi(part(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("0")),
                    .has_user = part(CURLUPART_USER).has_value(),
                    .path = part(CURLUPART_PATH).value_or(""),
                    .query = part(CURLUPART_QUERY).value_or("")};
}

}  // namespace tesmar
