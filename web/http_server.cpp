/*
 * Serves HTTP/1.1 with blocking Boost.Beast calls. serve accepts sockets on the Listener's
 * acceptor, puts each one with an io_context of its own in a Connection, and hands it to a
 * detached thread that runs serveConnection. That loop reads a request head under a deadline, then
 * the body, turns the message into a Request with toRequest, lets the Router fill a Response and
 * writes it back, repeating while the client keeps the connection alive. Read failures other than
 * the peer leaving get a short plain-text error reply, and the connection closes. Every connection
 * thread reads the same Router and ServerOptions.
 */
#include "web/http_server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <thread>

#include "web/acceptor.hpp"

namespace web {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// Compares byte by byte after std::tolower. The cast to unsigned char keeps bytes above 0x7F from
// reaching tolower as negative values, which it does not accept. Strings of different length
// differ at once.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Gives -1 for anything but a hex digit, so that percentDecode can leave a malformed escape such
// as "%zz" as it is.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Runs one asynchronous operation on the connection's own io_context and
// waits for it; this is how the head-reading deadline is enforced.
template <class Start>
beast::error_code runOne(net::io_context& context, Start&& start) {
  beast::error_code result;
  start([&result](beast::error_code ec, std::size_t) { result = ec; });
  // After the previous run ran out of work the context counts as stopped, and run would return at
  // once without restart; result would then keep its default of no error.
  context.restart();
  // run returns once the single handler has run, so result is set by then. When the stream's
  // expiry passes, the read is cancelled and the handler gets beast::error::timeout.
  context.run();
  return result;
}

void writeResponse(beast::tcp_stream& stream, const Response& response, unsigned version, bool keepAlive,
                   beast::error_code& ec) {
  http::response<http::string_body> out;
  out.version(version);
  out.result(static_cast<unsigned>(response.status));
  for (const auto& [name, value] : response.headers) out.insert(name, value);
  out.body() = response.body;
  out.keep_alive(keepAlive);
  // prepare_payload sets Content-Length from the body. keep_alive before it writes the Connection
  // header that fits the request's HTTP version.
  out.prepare_payload();
  http::write(stream, out, ec);
}

// A reply that the server itself makes when a request cannot be read.
void writeServerError(beast::tcp_stream& stream, http::status status, std::string_view message) {
  Response response;
  response.status = static_cast<int>(status);
  response.setHeader("Content-Type", "text/plain; charset=utf-8");
  response.setHeader("X-Content-Type-Options", "nosniff");
  response.body = std::string(message) + "\n";
  beast::error_code ignored;
  // Always answers as HTTP/1.1 without keep-alive, because every caller closes the connection
  // right after. A failed write changes nothing for the same reason.
  writeResponse(stream, response, 11, false, ignored);
}

Request toRequest(const http::request<http::string_body>& in, const std::string& remoteAddress) {
  Request request;
  request.method = std::string(in.method_string());
  const std::string_view target(in.target().data(), in.target().size());
  // Only the first "?" splits. For "/a%20b?x=1+2" the path becomes "/a b" with "+" kept literal,
  // and rawQuery stays "x=1+2" for Request::query to decode pair by pair.
  const auto question = target.find('?');
  request.path = percentDecode(target.substr(0, question), false);
  if (question != std::string_view::npos) request.rawQuery = std::string(target.substr(question + 1));
  // Headers are copied in wire order with duplicates kept, so Request::header finds the first one
  // sent.
  for (const auto& field : in) request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  request.body = in.body();
  request.remoteAddress = remoteAddress;
  return request;
}

// One accepted connection with the io_context that its socket belongs to.
// The members are destroyed in reverse order, so every socket object (also a
// moved-from one, which on Windows still unregisters from its io_context's
// socket service) is gone before the io_context.
struct Connection {
  net::io_context context{1};
  tcp::socket socket{context};
};

void serveConnection(Connection& connection, const Router& router, ServerOptions options) {
  net::io_context* context = &connection.context;
  beast::error_code ec;
  const auto peer = connection.socket.remote_endpoint(ec);
  // A peer address that cannot be read gives an empty remoteAddress rather than ending the
  // connection.
  const std::string remoteAddress = ec ? std::string() : peer.address().to_string();
  beast::tcp_stream stream(std::move(connection.socket));
  // The buffer outlives each loop pass, so bytes read past one request, such as a pipelined next
  // request, stay for the next parser.
  beast::flat_buffer buffer;

  for (;;) {
    // A Beast parser takes a single message, so each request gets a fresh one with the limits set
    // again.
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(options.maxHeaderBytes));
    parser.body_limit(options.maxBodyBytes);

    stream.expires_after(options.readHeaderTimeout);
    ec = runOne(*context, [&](auto done) { http::async_read_header(stream, buffer, parser, done); });
    // The deadline covers the head read alone; the body read and the response write below run with
    // no expiry.
    stream.expires_never();
    // These mean the peer closed, reset or timed out. There is no one to answer, so no reply is
    // written.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::eof ||
        ec == net::error::connection_reset || ec == net::error::operation_aborted) {
      break;
    }
    if (ec == http::error::header_limit) {
      writeServerError(stream, http::status::request_header_fields_too_large, "request head too large");
      break;
    }
    // A declared Content-Length above the limit is refused before any body is read.
    if (ec == http::error::body_limit) {
      writeServerError(stream, http::status::payload_too_large, "request body too large");
      break;
    }
    if (ec) {
      writeServerError(stream, http::status::bad_request, "bad request");
      break;
    }

    // The interim 100 Continue goes out only after the head passed the limits, so a client that
    // waits for it sends no body that would be refused anyway.
    if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
      http::response<http::empty_body> proceed{http::status::continue_, parser.get().version()};
      http::write(stream, proceed, ec);
      if (ec) break;
    }
    // Continues the same parser past the head it already holds and reads the body, if any, from
    // the shared buffer.
    http::read(stream, buffer, parser, ec);
    if (ec == http::error::body_limit) {
      writeServerError(stream, http::status::payload_too_large, "request body too large");
      break;
    }
    if (ec) {
      // A peer that closes in the middle of the body gets no reply.
      if (ec != http::error::end_of_stream && ec != net::error::eof)
        writeServerError(stream, http::status::bad_request, "bad request");
      break;
    }

    const auto& message = parser.get();
    const Request request = toRequest(message, remoteAddress);
    Response response;
    router.dispatch(response, request);
    // HTTP/1.1 stays open unless the client sent "Connection: close". HTTP/1.0 stays open only
    // with "Connection: keep-alive".
    const bool keepAlive = message.keep_alive();
    writeResponse(stream, response, message.version(), keepAlive, ec);
    if (ec || !keepAlive) break;
  }
  // Errors from shutdown and close land in ec and are ignored, since the connection ends either
  // way.
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  stream.socket().close(ec);
}

}  // namespace

// ---- Request / Response --------------------------------------------------------

std::string Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoringCase(key, name)) return value;
  return {};
}

// Walks the "&"-separated pairs and decodes each key before comparing it. For "a=1&b=x%20y",
// query("b") gives "x y". A bare key without "=" gives an empty string, the same as a missing key.
std::string Request::query(std::string_view name) const {
  std::string_view rest = rawQuery;
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const auto eq = pair.find('=');
    const std::string key = percentDecode(pair.substr(0, eq), true);
    if (key == name) return eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1), true);
  }
  return {};
}

void Response::setHeader(std::string_view name, std::string value) {
  // Removing first also drops a value stored under another letter case, and the new value moves to
  // the end of the header list.
  removeHeader(name);
  headers.emplace_back(std::string(name), std::move(value));
}

void Response::removeHeader(std::string_view name) {
  std::erase_if(headers, [&](const auto& header) { return equalsIgnoringCase(header.first, name); });
}

std::string Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoringCase(key, name)) return value;
  return {};
}

// For "a%2fb+c" with plusAsSpace this gives "a/b c". A "%" that is not followed by two hex digits,
// as in "%4" at the end, is copied as it is.
std::string percentDecode(std::string_view text, bool plusAsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else if (c == '+' && plusAsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// ---- Router -----------------------------------------------------------------------

void Router::handle(std::string path, Handler handler) { routes_[std::move(path)] = std::move(handler); }

void Router::dispatch(Response& response, const Request& request) const {
  auto route = routes_.find(request.path);
  // With routes "/" and "/api", a request for "/x" falls back to the "/" handler. Without a "/"
  // route it gets the 404 below.
  if (route == routes_.end()) route = routes_.find("/");
  if (route == routes_.end()) {
    response.status = 404;
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    response.body = "not found\n";
    return;
  }
  route->second(response, request);
}

// ---- Listener and server ---------------------------------------------------------

struct Listener::State {
  net::io_context context;
  tcp::acceptor acceptor{context};
};

Listener::Listener() : state_(std::make_unique<State>()) {}
// Defined here, where State is a complete type, as std::unique_ptr requires for its deleter.
Listener::~Listener() = default;

Error Listener::open(const std::string& host, unsigned short port) {
  // The local UI server always takes a fresh port: no address reuse.
  return openAcceptor(state_->acceptor, host, port, false);
}

std::string Listener::address() const {
  beast::error_code ec;
  const auto endpoint = state_->acceptor.local_endpoint(ec);
  // An acceptor that is not open gives an empty address here and port 0 below.
  if (ec) return {};
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

unsigned short Listener::port() const {
  beast::error_code ec;
  const auto endpoint = state_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

HttpServer::HttpServer(const Router& router, ServerOptions options) : router_(router), options_(options) {}

Error HttpServer::serve(Listener& listener) {
  auto& acceptor = listener.state_->acceptor;
  for (;;) {
    // Each connection gets an io_context of its own, so its blocking reads and
    // writes never wait on another connection.
    auto connection = std::make_unique<Connection>();
    beast::error_code ec;
    acceptor.accept(connection->socket, ec);
    if (ec) {
      // Running out of descriptors or a connection reset before accept is
      // passing; only a closed acceptor ends serving.
      if (!acceptor.is_open()) return ec.message();
      // Without the pause, a full descriptor table would make accept fail again at once and the
      // loop would spin.
      if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    // The thread owns the Connection. reset destroys the socket and then the io_context on that
    // thread before it ends, and the thread reads router_ and options_ through this.
    std::thread([connection = std::move(connection), this]() mutable {
      serveConnection(*connection, router_, options_);
      connection.reset();
    }).detach();
  }
}

}  // namespace web
