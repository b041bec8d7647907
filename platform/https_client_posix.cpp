// libcurl implementation of the HTTPS client. Proxy variables (http_proxy,
// https_proxy, all_proxy, no_proxy), the system's CA bundle and connection
// reuse are libcurl's own defaults; this file only sets the limits.
#if defined(_WIN32)
#error "Windows uses https_client_win.cpp"
#endif

#include "platform/https_client.hpp"

#include <curl/curl.h>

#include <mutex>
#include <strings.h>

namespace platform {
namespace {

std::once_flag globalInit;

struct Sink {
  std::string* body;
  std::size_t limit;
  bool cut = false;
};

// Keeps at most `limit` bytes; returning short makes libcurl stop reading,
// which leaves the rest of the body unread.
std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t bytes = size * count;
  const std::size_t room = sink->limit - std::min(sink->limit, sink->body->size());
  if (bytes > room) {
    sink->body->append(data, room);
    sink->cut = true;
    return 0;
  }
  sink->body->append(data, bytes);
  return bytes;
}

bool startsWithHttps(const std::string& url) { return url.size() >= 8 && strncasecmp(url.c_str(), "https://", 8) == 0; }

}  // namespace

struct HttpsClient::Impl {
  HttpsClientOptions options;
  std::mutex mu;              // guards idle
  std::vector<CURL*> idle;    // handles with their connection caches, ready for reuse

  CURL* take() {
    {
      std::lock_guard lock(mu);
      if (!idle.empty()) {
        CURL* handle = idle.back();
        idle.pop_back();
        return handle;
      }
    }
    return curl_easy_init();
  }
  void give(CURL* handle) {
    std::lock_guard lock(mu);
    idle.push_back(handle);
  }
};

HttpsClient::HttpsClient(HttpsClientOptions options) : impl_(std::make_unique<Impl>()) {
  std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  impl_->options = options;
}

HttpsClient::~HttpsClient() {
  for (CURL* handle : impl_->idle) curl_easy_cleanup(handle);
}

Error HttpsClient::post(const HttpsRequest& request, HttpsReply& reply) {
  reply = HttpsReply{};
  CURL* handle = impl_->take();
  if (!handle) return std::string("curl: cannot create a handle");
  curl_easy_reset(handle);  // keeps the handle's open connections

  const auto& options = impl_->options;
  char message[CURL_ERROR_SIZE] = {};
  Sink sink{&reply.body, options.maxBodyBytes};
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) {
    if (strcasecmp(name.c_str(), "User-Agent") == 0) {
      curl_easy_setopt(handle, CURLOPT_USERAGENT, value.c_str());
      continue;
    }
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  }
  // libcurl's own extras that the exchange does not want.
  headers = curl_slist_append(headers, "Accept:");
  headers = curl_slist_append(headers, "Expect:");

  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, startsWithHttps(request.url) ? "https" : "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(options.maxRedirects));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);

  const CURLcode code = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  impl_->give(handle);

  reply.status = static_cast<int>(status);
  reply.cut = sink.cut;
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && sink.cut)) return std::nullopt;
  std::string error = std::string("curl: ") + curl_easy_strerror(code);
  if (message[0]) error += std::string(": ") + message;
  // A failure before the final reply's head leaves no status (a redirect's
  // status code does not count as a reply).
  if (code != CURLE_OPERATION_TIMEDOUT && code != CURLE_RECV_ERROR && code != CURLE_PARTIAL_FILE &&
      code != CURLE_BAD_CONTENT_ENCODING && code != CURLE_WRITE_ERROR)
    reply.status = 0;
  return error;
}

}  // namespace platform
