// WinHTTP implementation of the HTTPS client.
//
// WinHTTP limits each phase (resolve, connect, send, receive) separately and
// follows redirects inside WinHttpReceiveResponse, where no overall limit can
// reach them. So redirects are followed here, and before every blocking call
// the phase limits are set to what is left of the exchange's one deadline.
#ifndef _WIN32
#error "https_client_win.cpp is built for Windows only"
#endif

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cwctype>

#include "platform/https_client.hpp"
#include "platform/system.hpp"
#include "platform/utf16_win.hpp"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// A few common WinHTTP codes get a short meaning, and any other code is shown by number alone. For
// example, a time-out in WinHttpConnect reads "winhttp: WinHttpConnect failed: error <code>
// (time-out)".
std::string winhttpError(const char* call) {
  const DWORD code = GetLastError();
  const char* meaning = "";
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT: meaning = " (time-out)"; break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: meaning = " (name not resolved)"; break;
    case ERROR_WINHTTP_CANNOT_CONNECT: meaning = " (cannot connect)"; break;
    case ERROR_WINHTTP_CONNECTION_ERROR: meaning = " (connection error)"; break;
    case ERROR_WINHTTP_SECURE_FAILURE: meaning = " (certificate not trusted)"; break;
    case ERROR_WINHTTP_INVALID_URL: meaning = " (bad address)"; break;
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: meaning = " (unsupported scheme)"; break;
    default: break;
  }
  return std::string("winhttp: ") + call + " failed: error " + std::to_string(code) + meaning;
}

// Owns one WinHTTP handle and closes it when it goes out of scope, so every early return in post
// releases its handles. Copying is deleted so no handle is closed twice.
class Handle {
 public:
  explicit Handle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_) WinHttpCloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

// Only the text is lowered, so the prefix must be given in lowercase.
bool startsWithNoCase(const std::string& text, const char* prefix) {
  const std::size_t n = std::char_traits<char>::length(prefix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// "http://host:port/x" -> "host:port"; the form WinHTTP's named proxy wants.
std::string proxyHostPort(std::string value) {
  if (const auto scheme = value.find("://"); scheme != std::string::npos) value.erase(0, scheme + 3);
  if (const auto at = value.rfind('@'); at != std::string::npos) value.erase(0, at + 1);
  if (const auto slash = value.find('/'); slash != std::string::npos) value.erase(slash);
  return value;
}

// Names are tried in the order given, so the lowercase spelling wins when both are set. The result
// is empty when none is set.
std::string firstEnv(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::string value = getEnv(name);
    if (!value.empty()) return value;
  }
  return {};
}

// The target of a Location header, resolved against the address it came from.
std::string resolveLocation(const std::string& base, const std::string& location) {
  const auto colon = location.find(':');
  const auto slash = location.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) return location;
  const auto schemeEnd = base.find("://");
  if (location.rfind("//", 0) == 0) return base.substr(0, schemeEnd + 1) + location;
  const auto pathStart = base.find_first_of("/?#", schemeEnd + 3);
  const std::string origin = base.substr(0, pathStart);
  if (location.rfind("/", 0) == 0) return origin + location;
  std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
  // The base's query and fragment are dropped, then everything after the last slash, so a relative
  // location replaces only the last path segment.
  path.erase(std::min(path.find_first_of("?#"), path.size()));
  path.erase(path.rfind('/') + 1);
  return origin + (path.empty() ? "/" : path) + location;
}

// The first call only asks for the size in bytes, and it fails with ERROR_INSUFFICIENT_BUFFER. Any
// other result, such as a missing header, gives empty text. After the second call, size excludes
// the terminator, so the resize trims the buffer to the value.
std::wstring queryHeader(HINTERNET request, DWORD info) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size, WINHTTP_NO_HEADER_INDEX))
    return {};
  value.resize(size / sizeof(wchar_t));
  return value;
}

}  // namespace

struct HttpsClient::Impl {
  HttpsClientOptions options;
  // Opened once in the constructor and shared by every post. When it is null, each post returns
  // sessionError instead.
  HINTERNET session = nullptr;  // WinHTTP sessions are safe for concurrent requests
  std::string sessionError;
};

HttpsClient::HttpsClient(HttpsClientOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  // The proxy variables win when set; otherwise the system's proxy settings.
  const std::string https = firstEnv({"https_proxy", "HTTPS_PROXY"});
  const std::string http = firstEnv({"http_proxy", "HTTP_PROXY"});
  const std::string all = firstEnv({"all_proxy", "ALL_PROXY"});
  std::string proxy;
  if (!https.empty()) proxy += "https=" + proxyHostPort(https);
  if (!http.empty()) proxy += (proxy.empty() ? "" : ";") + std::string("http=") + proxyHostPort(http);
  if (proxy.empty() && !all.empty()) proxy = proxyHostPort(all);
  if (!proxy.empty()) {
    std::string bypass = firstEnv({"no_proxy", "NO_PROXY"});
    // no_proxy separates hosts with commas, but WinHTTP's bypass list takes semicolons.
    std::replace(bypass.begin(), bypass.end(), ',', ';');
    const std::wstring wideProxy = toWide(proxy);
    const std::wstring wideBypass = toWide(bypass);
    impl_->session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, wideProxy.c_str(),
                                 bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : wideBypass.c_str(), 0);
  } else {
    impl_->session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0);
    if (!impl_->session)  // before Windows 8.1: the WinHTTP default settings
      impl_->session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0);
  }
  // The failure is stored rather than raised, so the client can still be built, and each post
  // reports the error.
  if (!impl_->session) impl_->sessionError = winhttpError("WinHttpOpen");
}

HttpsClient::~HttpsClient() {
  if (impl_->session) WinHttpCloseHandle(impl_->session);
}

Error HttpsClient::post(const HttpsRequest& request, HttpsReply& reply) {
  reply = HttpsReply{};
  if (!impl_->session) return impl_->sessionError;
  const auto& options = impl_->options;
  // One deadline covers the whole exchange: every redirect hop, every send and every read of the
  // body.
  const auto deadline = Clock::now() + options.timeout;
  // What is left of the limit, in the milliseconds WinHTTP takes; at least 1
  // so that 0 is never read as "no limit".
  auto remaining = [&]() -> int {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::max<long long>(1, left));
  };
  // The scheme of the first address decides, for every later hop, whether a move to plain http is
  // refused.
  const bool startedSecure = startsWithNoCase(request.url, "https://");

  std::wstring headerText;
  // The header lines are joined with CRLF into one block and reused unchanged on every hop.
  for (const auto& [name, value] : request.headers) headerText += toWide(name + ": " + value + "\r\n");

  std::string url = request.url;
  std::wstring method = L"POST";
  // Copies are kept because a 301, 302 or 303 reply turns the next hop into a GET with no body.
  std::string body = request.body;
  // Each pass is one hop, and redirects counts hops already followed. With maxRedirects 10, ten
  // redirects are followed and an eleventh redirect reply fails; with 0, the first one fails.
  for (int redirects = 0;; ++redirects) {
    if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://"))
      return "winhttp: unsupported address " + url;
    const bool secure = startsWithNoCase(url, "https://");
    if (startedSecure && !secure) return "winhttp: redirect from https to http refused";

    std::wstring wideUrl = toWide(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // Lengths of -1 make WinHttpCrackUrl return pointers into wideUrl together with the part
    // lengths. host and target are copied out of it before the loop goes on.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts)) return winhttpError("WinHttpCrackUrl");
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // The fragment is never sent. An empty path and query becomes "/".
    if (const auto hash = target.find(L'#'); hash != std::wstring::npos) target.erase(hash);
    if (target.empty()) target = L"/";

    // Each hop opens a new connection and request. Both close at the end of the pass, or on any
    // return, in reverse order, so the request closes first.
    Handle connection(WinHttpConnect(impl_->session, host.c_str(), parts.nPort, 0));
    if (!connection) return winhttpError("WinHttpConnect");
    Handle handle(WinHttpOpenRequest(connection.get(), method.c_str(), target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (!handle) return winhttpError("WinHttpOpenRequest");
    // Turns off WinHTTP's own redirect handling, so every 3xx comes back to this loop. That way
    // the deadline, the https rule and the redirect count apply to each hop.
    DWORD feature = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(handle.get(), WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature);
    DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_GZIP;  // also announces gzip in Accept-Encoding
    WinHttpSetOption(handle.get(), WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression);

    int left = remaining();
    if (left == 0) return std::string("winhttp: time-out");
    // All four phase limits get what is left of the deadline for this hop. The receive limit is
    // set again before each read below.
    WinHttpSetTimeouts(handle.get(), left, left, left, left);
    // With ADD and REPLACE, a header of the same name that WinHTTP would set is replaced rather
    // than doubled.
    if (!headerText.empty() &&
        !WinHttpAddRequestHeaders(handle.get(), headerText.c_str(), static_cast<DWORD>(-1L),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
      return winhttpError("WinHttpAddRequestHeaders");
    const DWORD bodySize = static_cast<DWORD>(body.size());
    // The body's full length is passed both as this call's data and as the total, so the whole
    // body goes out in this one call.
    if (!WinHttpSendRequest(handle.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            body.empty() ? WINHTTP_NO_REQUEST_DATA : body.data(), bodySize, bodySize, 0))
      return winhttpError("WinHttpSendRequest");
    if (!WinHttpReceiveResponse(handle.get(), nullptr)) return winhttpError("WinHttpReceiveResponse");

    DWORD status = 0;
    DWORD statusSize = sizeof status;
    if (!WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX))
      return winhttpError("WinHttpQueryHeaders");

    // Only these five codes with a Location header count as redirects. A redirect code without
    // Location is returned as the final reply, like any other status.
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    const std::wstring location = redirect ? queryHeader(handle.get(), WINHTTP_QUERY_LOCATION) : std::wstring();
    if (redirect && !location.empty()) {
      if (redirects >= options.maxRedirects)
        return "winhttp: stopped after " + std::to_string(options.maxRedirects) + " redirects";
      url = resolveLocation(url, fromWide(location));
      // As browsers do: 301, 302 and 303 repeat a POST as a GET without body.
      if (status != 307 && status != 308 && method == L"POST") {
        method = L"GET";
        body.clear();
      }
      continue;
    }

    reply.status = static_cast<int>(status);
    char buffer[64 * 1024];
    for (;;) {
      left = remaining();
      if (left == 0) return std::string("winhttp: time-out while reading the reply");
      DWORD timeout = static_cast<DWORD>(left);
      WinHttpSetOption(handle.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
      // Space left under maxBodyBytes; it is 0 once the limit is reached.
      const std::size_t room = options.maxBodyBytes - std::min(options.maxBodyBytes, reply.body.size());
      // One byte beyond the limit tells a cut body from one that ends there.
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(sizeof buffer, room + 1));
      DWORD got = 0;
      if (!WinHttpReadData(handle.get(), buffer, want, &got)) return winhttpError("WinHttpReadData");
      // A successful read of zero bytes marks the end of the body.
      if (got == 0) return std::nullopt;
      if (got > room) {
        // The rest of the body stays unread, and the handles are closed on return.
        reply.body.append(buffer, room);
        reply.cut = true;
        return std::nullopt;
      }
      reply.body.append(buffer, got);
    }
  }
}

}  // namespace platform
