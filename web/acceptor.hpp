// Opening a listening TCP socket, shared by the local UI server and the
// pairing service.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <string>

#include "web/error.hpp"

namespace web {

// Opens, binds and listens on host:port (port 0: one the system picks); on
// failure the acceptor is left closed. `reuseAddress` lets a restarted
// service bind its port again while old connections linger; a listener that
// nobody restarts on the same port goes without (on Windows address reuse
// would also let another program bind the same port).
Error openAcceptor(boost::asio::ip::tcp::acceptor& acceptor, const std::string& host, unsigned short port,
                   bool reuseAddress);

}  // namespace web
