/*
 * An HTTP server on Boost.Asio and Beast, plain or TLS, that hands each request to a web::Router.
 * serve arms one accept on the shared io_context and runs that context on a pool of threads; each
 * accepted socket gets its own strand and a Connection that reads a request, dispatches it, writes
 * the answer and loops while keep-alive holds. A Connection is kept alive only by the shared_ptr
 * captured in its pending handler, so it is freed once no operation is pending.
 */
#include "server/async_server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <optional>
#include <thread>
#include <vector>

#include "web/acceptor.hpp"

namespace pairing {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// Shared by reference by the accept loop and every connection, so the router passed in must
// outlive the server; tls is engaged only by useTls.
struct AsyncServer::State {
  const web::Router& router;
  AsyncServerOptions options;
  net::io_context context;
  tcp::acceptor acceptor{context};
  std::optional<ssl::context> tls;

  State(const web::Router& r, AsyncServerOptions o) : router(r), options(std::move(o)) {}
};

namespace {

web::Request toRequest(const http::request<http::string_body>& in, const std::string& remoteAddress) {
  web::Request request;
  request.method = std::string(in.method_string());
  const std::string_view target(in.target().data(), in.target().size());
  // Splits the target at its first '?': for "/items?id=7" the path comes from "/items" and
  // rawQuery is "id=7"; without '?' rawQuery stays empty.
  const auto question = target.find('?');
  request.path = web::percentDecode(target.substr(0, question), false);
  if (question != std::string_view::npos) request.rawQuery = std::string(target.substr(question + 1));
  for (const auto& field : in) request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  request.body = in.body();
  request.remoteAddress = remoteAddress;
  return request;
}

// One connection: read a request, answer it, and again while keep-alive
// holds. Stream is beast::tcp_stream or beast::ssl_stream<beast::tcp_stream>.
template <class Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
 public:
  template <class... Args>
  Connection(AsyncServer::State& state, std::string remote, Args&&... args)
      : state_(state), remote_(std::move(remote)), stream_(std::forward<Args>(args)...) {}

  void start() {
    if constexpr (isTls) {
      // The handshake is bounded by the read timeout; on failure the handler starts nothing new,
      // so the last reference goes and the connection is freed.
      beast::get_lowest_layer(stream_).expires_after(state_.options.readTimeout);
      stream_.async_handshake(ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code ec) {
                                if (!ec) self->read();
                              });
    } else {
      read();
    }
  }

 private:
  static constexpr bool isTls = !std::is_same_v<Stream, beast::tcp_stream>;

  void read() {
    // A Beast parser handles one message, so each request gets a fresh one with the limits set
    // again; buffer_ is kept, so bytes already read past the previous request are parsed next.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(state_.options.maxHeaderBytes));
    parser_->body_limit(state_.options.maxBodyBytes);
    beast::get_lowest_layer(stream_).expires_after(state_.options.readTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    // Ordinary endings (peer closed, timed out, reset, aborted, or a TLS stream cut without
    // close_notify) close quietly without an answer.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::eof ||
        ec == net::error::connection_reset || ec == net::error::operation_aborted || ec == ssl::error::stream_truncated)
      return close();
    if (ec) {
      // A body over the limit gives 413, headers over the limit 431, anything else 400; the
      // refusal hook may fill the answer, which goes out as HTTP/1.1 with keep-alive off so the
      // connection then closes.
      const int status = ec == http::error::body_limit ? 413 : ec == http::error::header_limit ? 431 : 400;
      web::Response refused;
      refused.status = status;
      if (state_.options.refusal) state_.options.refusal(refused, status);
      return write(refused, 11, false);
    }
    const auto& message = parser_->get();
    web::Response response;
    state_.router.dispatch(response, toRequest(message, remote_));
    // The answer uses the request's HTTP version and keep-alive wish.
    write(response, message.version(), message.keep_alive());
  }

  void write(const web::Response& response, unsigned version, bool keepAlive) {
    // The message lives on the heap and is captured by the completion handler, so it survives
    // until async_write is done.
    auto out = std::make_shared<http::response<http::string_body>>();
    out->version(version);
    out->result(static_cast<unsigned>(response.status));
    for (const auto& [name, value] : response.headers) out->insert(name, value);
    out->body() = response.body;
    out->keep_alive(keepAlive);
    out->prepare_payload();
    beast::get_lowest_layer(stream_).expires_after(state_.options.writeTimeout);
    http::async_write(stream_, *out,
                      [self = this->shared_from_this(), out, keepAlive](beast::error_code ec, std::size_t) {
                        // After a write error or a non-keep-alive answer the connection closes;
                        // otherwise it waits for the next request.
                        if (ec || !keepAlive) return self->close();
                        self->read();
                      });
  }

  void close() {
    if constexpr (isTls) {
      // The TLS shutdown is given at most five seconds, then the socket is closed whatever the
      // result.
      beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
        beast::error_code ignored;
        beast::get_lowest_layer(self->stream_).socket().close(ignored);
      });
    } else {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      stream_.socket().close(ignored);
    }
  }

  AsyncServer::State& state_;
  std::string remote_;
  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

void accept(AsyncServer::State& state) {
  state.acceptor.async_accept(net::make_strand(state.context), [&state](beast::error_code ec, tcp::socket socket) {
    // A closed acceptor ends the loop: the handler returns without arming another accept.
    if (!state.acceptor.is_open()) return;
    if (!ec) {
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      const auto peer = socket.remote_endpoint(ignored);
      // When the peer address cannot be read the remote address is empty.
      std::string remote = ignored ? std::string() : peer.address().to_string();
      if (state.tls) {
        std::make_shared<Connection<beast::ssl_stream<beast::tcp_stream>>>(state, std::move(remote),
                                                                           std::move(socket), *state.tls)
            ->start();
      } else {
        std::make_shared<Connection<beast::tcp_stream>>(state, std::move(remote), std::move(socket))->start();
      }
    } else if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space) {
      // Running out of descriptors or buffers pauses this thread for 20 ms before accepting again;
      // other errors retry at once.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // passing; accept again
    }
    accept(state);
  });
}

}  // namespace

AsyncServer::AsyncServer(const web::Router& router, AsyncServerOptions options)
    : state_(std::make_unique<State>(router, std::move(options))) {}

AsyncServer::~AsyncServer() { stop(); }

Error AsyncServer::useTls(const std::string& certFile, const std::string& keyFile) {
  state_->tls.emplace(ssl::context::tls_server);
  auto& tls = *state_->tls;
  tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                  ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
  beast::error_code ec;
  // The certificate chain and then the PEM private key are loaded; the first failure is returned
  // with the option name and the file.
  tls.use_certificate_chain_file(certFile, ec);
  if (ec) return "tlsCert " + certFile + ": " + ec.message();
  tls.use_private_key_file(keyFile, ssl::context::pem, ec);
  if (ec) return "tlsKey " + keyFile + ": " + ec.message();
  return std::nullopt;
}

Error AsyncServer::open(const std::string& host, unsigned short port) {
  return web::openAcceptor(state_->acceptor, host, port, true);
}

unsigned short AsyncServer::port() const {
  beast::error_code ec;
  const auto endpoint = state_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

std::string AsyncServer::url() const {
  beast::error_code ec;
  const auto endpoint = state_->acceptor.local_endpoint(ec);
  if (ec) return {};
  std::string host = endpoint.address().to_string();
  if (endpoint.address().is_v6()) host = "[" + host + "]";
  return std::string(state_->tls ? "https://" : "http://") + host + ":" + std::to_string(endpoint.port());
}

void AsyncServer::serve() {
  accept(*state_);
  // 0 threads means one per hardware thread, and 2 when that is unknown; the calling thread is one
  // of them, so threads = 4 starts 3 more.
  unsigned threads = state_->options.threads ? state_->options.threads : std::thread::hardware_concurrency();
  if (threads == 0) threads = 2;
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back([this] { state_->context.run(); });
  state_->context.run();
  for (auto& thread : pool) thread.join();
}

void AsyncServer::stop() {
  // The acceptor close is posted onto the context, and context.stop makes each run() in serve
  // return.
  net::post(state_->context, [state = state_.get()] {
    beast::error_code ignored;
    state->acceptor.close(ignored);
  });
  state_->context.stop();
}

}  // namespace pairing
