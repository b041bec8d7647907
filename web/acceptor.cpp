/*
 * Turns a host string and port into a listening TCP acceptor, reporting failure as an Error
 * message rather than throwing.
 */
#include "web/acceptor.hpp"

namespace web {

namespace net = boost::asio;
using tcp = net::ip::tcp;

Error openAcceptor(tcp::acceptor& acceptor, const std::string& host, unsigned short port, bool reuseAddress) {
  boost::system::error_code ec;
  const auto address = net::ip::make_address(host, ec);
  if (ec) return "bad listen address " + host + ": " + ec.message();
  const tcp::endpoint endpoint(address, port);
  acceptor.open(endpoint.protocol(), ec);
  // Address reuse must be set before bind to take effect.
  if (!ec && reuseAddress) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  // Any failed step closes the acceptor, so a failed open leaves no half-open socket.
  if (ec) {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    return "listen tcp " + host + ":" + std::to_string(port) + ": " + ec.message();
  }
  return std::nullopt;
}

}  // namespace web
