/*
 * Serves the flavour's page, the embedded static files with single byte ranges, and the guarded
 * JSON routes. The page needs the key in its query, and every API route goes through guard. The
 * chosen language lives in lang.txt in the data folder, written by /api/lang and read back by
 * /api/info.
 */
#include "app/shared_routes.hpp"

#include <array>
#include <cstdint>

#include "app/data_dir.hpp"
#include "app/local_api.hpp"
#include "app/log.hpp"
#include "app/page_contact.hpp"
#include "app/settings.hpp"
#include "app/ui_files.hpp"
#include "platform/files.hpp"
#include "platform/open_url.hpp"
#include "platform/paths.hpp"

namespace app {
namespace {

// The only codes /api/lang accepts; any other, including an empty one, gets 400 "bad lang".
constexpr std::array<std::string_view, 5> pageLanguages = {"ar", "de", "en", "nl", "tr"};

struct langRequest {
  std::string Lang;
  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("lang", self.Lang);
  }
};

struct openRequest {
  std::string URL;
  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("url", self.URL);
  }
};

std::string langFilePath() { return platform::joinPath(appDataDir(), "lang.txt"); }

std::string trimmed(const std::string& text) {
  // An empty text, or one made only of whitespace, gives an empty string.
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

// The type is chosen by suffix alone and case-sensitively, so "/app.JS" falls to
// application/octet-stream.
std::string contentTypeFor(std::string_view name) {
  auto endsWith = [&](std::string_view suffix) {
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
  };
  if (endsWith(".html")) return "text/html; charset=utf-8";
  if (endsWith(".css")) return "text/css; charset=utf-8";
  if (endsWith(".js")) return "text/javascript; charset=utf-8";
  if (endsWith(".ttf")) return "font/ttf";
  if (endsWith(".woff2")) return "font/woff2";
  if (endsWith(".png")) return "image/png";
  if (endsWith(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

// Parses a single "bytes=first-last" range against a file of the given size.
// Returns false when the header asks for something this server does not
// serve partially (several ranges, another unit): the whole file is sent.
enum class RangeResult { whole, partial, unsatisfiable };
RangeResult parseRange(std::string_view header, std::size_t size, std::size_t& first, std::size_t& last) {
  constexpr std::string_view unit = "bytes=";
  // Anything not starting with "bytes=" is served whole, as is a list with a comma or a part
  // without a dash.
  if (header.substr(0, unit.size()) != unit) return RangeResult::whole;
  const std::string_view rangeText = header.substr(unit.size());
  if (rangeText.find(',') != std::string_view::npos) return RangeResult::whole;
  const auto dash = rangeText.find('-');
  if (dash == std::string_view::npos) return RangeResult::whole;
  auto number = [](std::string_view text, std::uint64_t& out) {
    // At most 18 digits keeps the value below 10^18, so the accumulation cannot overflow 64 bits;
    // a sign, a space or an empty part fails.
    if (text.empty() || text.size() > 18) return false;
    out = 0;
    for (const char c : text) {
      if (c < '0' || c > '9') return false;
      out = out * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
  };
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  const std::string_view from = rangeText.substr(0, dash);
  const std::string_view to = rangeText.substr(dash + 1);
  // A suffix range: "bytes=-500" on 1000 bytes gives 500-999, and a suffix longer than the file
  // starts at 0; "-0", or any suffix on an empty file, is unsatisfiable.
  if (from.empty()) {  // the last b bytes
    if (!number(to, b)) return RangeResult::whole;
    if (b == 0 || size == 0) return RangeResult::unsatisfiable;
    first = b >= size ? 0 : size - static_cast<std::size_t>(b);
    last = size - 1;
    return RangeResult::partial;
  }
  if (!number(from, a)) return RangeResult::whole;
  // A start at or past the end is unsatisfiable; because a < size from here on, size - 1 below
  // cannot wrap.
  if (a >= size) return RangeResult::unsatisfiable;
  if (to.empty()) {
    b = size - 1;
  } else if (!number(to, b) || b < a) {
    return RangeResult::whole;
  }
  first = static_cast<std::size_t>(a);
  last = static_cast<std::size_t>(std::min<std::uint64_t>(b, size - 1));
  return RangeResult::partial;
}

// Every path without a route names a built-in file or nothing: there is no
// file-system access here, so no path can reach outside the embedded folder.
void serveStaticFile(web::Response& reply, const web::Request& request) {
  const std::string_view path = request.path;
  // The leading slash is dropped to look up the embedded name; a bare "/" or a path without that
  // slash finds nothing and gets 404.
  const std::optional<std::string_view> contents =
      path.size() > 1 && path[0] == '/' ? uiFile(path.substr(1)) : std::nullopt;
  if (!contents) {
    web::replyPlainError(reply, 404, "404 page not found");
    return;
  }
  reply.setHeader("Content-Type", contentTypeFor(path));
  reply.setHeader("Accept-Ranges", "bytes");
  std::size_t first = 0;
  std::size_t last = 0;
  const std::string range = request.header("Range");
  // Without a Range header the whole file is sent; a partial reply holds bytes first to last
  // inclusive, so 10-19 is 10 bytes with "Content-Range: bytes 10-19/1000".
  switch (range.empty() ? RangeResult::whole : parseRange(range, contents->size(), first, last)) {
    case RangeResult::whole:
      reply.status = 200;
      reply.body = std::string(*contents);
      return;
    case RangeResult::partial:
      reply.status = 206;
      reply.setHeader("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                           std::to_string(contents->size()));
      reply.body = std::string(contents->substr(first, last - first + 1));
      return;
    case RangeResult::unsatisfiable:
      web::replyPlainError(reply, 416, "invalid range");
      reply.setHeader("Content-Range", "bytes */" + std::to_string(contents->size()));
      return;
  }
}

void servePageOrFile(web::Response& reply, const web::Request& request) {
  // Every path other than exactly "/" goes to the static files, which need no key.
  if (request.path != "/") {
    serveStaticFile(reply, request);
    return;
  }
  // The browser opens the page from its address, so only the query carries the key here.
  if (uiKey().empty() || request.query("k") != uiKey()) {
    replyForbidden(reply);
    return;
  }
  // Any mode other than "tech" gets the customer page; the 500 reply comes only when that embedded
  // page is absent.
  const auto page = uiFile(settings().mode == "tech" ? "tech.html" : "customer.html");
  if (!page) {
    web::replyPlainError(reply, 500, "missing ui");
    return;
  }
  reply.status = 200;
  reply.setHeader("Content-Type", "text/html; charset=utf-8");
  reply.setHeader("Cache-Control", "no-store");
  reply.body = std::string(*page);
}

void serveInfo(web::Response& reply, const web::Request&) {
  // Counts as page contact, which keeps the run loop from ending on silence.
  touchUI();
  std::string lang;
  // A read failure leaves the language empty instead of failing the reply; whitespace around the
  // stored text is trimmed.
  if (platform::readFile(langFilePath(), lang)) lang.clear();
  const Settings& s = settings();
  writeJSON(reply, json::Map{{"version", s.version},
                             {"mode", s.mode},
                             {"whatsapp", s.whatsapp},
                             {"phone", s.phone},
                             {"server", s.server},
                             {"lang", trimmed(lang)}});
}

void serveLang(web::Response& reply, const web::Request& request) {
  langRequest body;
  // Only a POST with a decodable body goes on; a decoding error comes back as a true result.
  if (request.method != "POST" || readJSON(request, body)) {
    replyBad(reply);
    return;
  }
  if (std::find(pageLanguages.begin(), pageLanguages.end(), body.Lang) == pageLanguages.end()) {
    web::replyPlainError(reply, 400, "bad lang");
    return;
  }
  (void)platform::writeFileReplacing(langFilePath(), body.Lang);  // the page works on without it
  writeOK(reply);
}

void serveOpen(web::Response& reply, const web::Request& request) {
  openRequest body;
  const std::string& site = settings().sitePrefix;
  auto startsWith = [&](std::string_view prefix) {
    return !prefix.empty() && body.URL.compare(0, prefix.size(), prefix) == 0;
  };
  // The site address has no trailing slash, so the next character must end
  // its host: "https://site.example.other.host/" is not the site.
  auto onSite = [&] {
    if (!startsWith(site)) return false;
    if (body.URL.size() == site.size()) return true;
    const char next = body.URL[site.size()];
    return next == '/' || next == '?' || next == '#';
  };
  // The body is decoded before the prefixes are tested, since both lambdas read body.URL; an empty
  // sitePrefix never matches, and then only chat links pass.
  if (readJSON(request, body) || !(startsWith(chatPrefix) || onSite())) {
    web::replyPlainError(reply, 400, "bad url");
    return;
  }
  platform::openURL(body.URL);
  writeOK(reply);
}

void serveClosing(web::Response& reply, const web::Request&) {
  // Marking the closing, and not touching, starts the run loop's 4 s countdown; any later contact
  // cancels it.
  pageContact().markClosing();
  logLine("window is closing");
  reply.status = 204;
  reply.body.clear();
}

}  // namespace

// Each /api route is wrapped by guard, while "/" checks the key itself and only for the page.
void installSharedRoutes(web::Router& router) {
  router.handle("/", servePageOrFile);
  router.handle("/api/info", guard(serveInfo));
  router.handle("/api/lang", guard(serveLang));
  router.handle("/api/open", guard(serveOpen));
  router.handle("/api/closing", guard(serveClosing));
}

}  // namespace app
