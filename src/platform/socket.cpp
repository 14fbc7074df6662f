#include "platform/socket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <array>

#include <fmt/format.h>

#include "platform/signals.h"
#include "platform/tasks.h"
#include "platform/wait.h"

namespace tesmar {
namespace {

constexpr Seconds ACCEPT_RETRY{0.1};

std::string label(const Endpoint& endpoint) {
  return fmt::format("{}:{}", endpoint.address, endpoint.port);
}

Descriptor open_socket(int type) {
  Descriptor descriptor(socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!descriptor) throw_os_error("socket");
  return descriptor;
}

void switch_on(const Descriptor& descriptor, int level, int option) {
  const int on = 1;
  setsockopt(descriptor.get(), level, option, &on, sizeof on);
}

// `call` is bind or connect.
int attach(decltype(::bind) call, const Descriptor& descriptor, const Endpoint& endpoint) {
  sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(endpoint.port)};
  if (inet_pton(AF_INET, endpoint.address.c_str(), &address.sin_addr) != 1) {
    throw_os_error(label(endpoint), EINVAL);
  }
  return call(descriptor.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// `call` is getsockname or getpeername. Empty when the connection is already gone.
Endpoint endpoint_of(decltype(getsockname) call, const Descriptor& descriptor) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (call(descriptor.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
  std::array<char, INET_ADDRSTRLEN> text{};
  return {inet_ntop(AF_INET, &address.sin_addr, text.data(), text.size()), ntohs(address.sin_port)};
}

int connect_call(int fd, const sockaddr* address, socklen_t size) noexcept {
  return ::connect(fd, address, size);
}

}  // namespace

Socket::Socket(Descriptor descriptor, Seconds patience)
    : descriptor_(std::move(descriptor)),
      patience_(patience),
      peer_(endpoint_of(getpeername, descriptor_)),
      local_(endpoint_of(getsockname, descriptor_)) {
  switch_on(descriptor_, IPPROTO_TCP, TCP_NODELAY);
}

Socket Socket::connect(const Endpoint& to, Seconds patience, const std::string& from) {
  ignore_broken_pipes();
  Descriptor descriptor = open_socket(SOCK_STREAM);
  if (attach(::bind, descriptor, {from, 0}) != 0) throw_os_error(from);
  if (attach(connect_call, descriptor, to) != 0) wait_for(descriptor.get(), POLLOUT, patience);
  Socket socket(std::move(descriptor), patience);
  if (socket.peer().address.empty()) throw PeerGone("cannot connect to " + label(to));
  return socket;
}

template <class Call>
size_t Socket::persist(short events, Call call) {
  while (true) {
    const ssize_t count = call();
    if (count >= 0) return count;
    if (errno == EPIPE || errno == ECONNRESET || errno == ECONNABORTED || errno == ETIMEDOUT) {
      throw PeerGone("connection lost");
    }
    if (errno != EAGAIN && errno != EINTR) throw_os_error(label(peer_));
    if (wait_for(descriptor_.get(), events, patience_) != Wait::ready) throw PeerGone("timed out");
  }
}

size_t Socket::read_some(char* buffer, size_t size) {
  return persist(POLLIN, [&] { return recv(descriptor_.get(), buffer, size, 0); });
}

void Socket::write(std::string_view bytes) {
  while (!bytes.empty()) {
    bytes.remove_prefix(
        persist(POLLOUT, [&] { return send(descriptor_.get(), bytes.data(), bytes.size(), 0); }));
  }
}

void Socket::write_file(const File& file, int64_t offset, int64_t length) {
  const off_t end = offset + length;
  for (off_t at = offset; at < end;) {
    const size_t sent = persist(
        POLLOUT, [&] { return sendfile(descriptor_.get(), file.descriptor(), &at, end - at); });
    if (sent == 0) throw Error("EOFError", "the file became shorter while it was sent");
  }
}

void Socket::finish_writing() {
  shutdown(descriptor_.get(), SHUT_WR);
}

void Socket::drain(Seconds limit) {
  std::array<char, 16384> discarded;
  for (const Stopwatch watch; watch.elapsed() < limit;) {
    if (wait_for(descriptor_.get(), POLLIN, limit - watch.elapsed()) != Wait::ready) return;
    if (recv(descriptor_.get(), discarded.data(), discarded.size(), 0) <= 0) return;
  }
}

Listener::Listener(const Endpoint& where) : descriptor_(open_socket(SOCK_STREAM)) {
  ignore_broken_pipes();
  switch_on(descriptor_, SOL_SOCKET, SO_REUSEADDR);
  if (attach(::bind, descriptor_, where) != 0 || listen(descriptor_.get(), SOMAXCONN) != 0) {
    const int code = errno;
    throw_os_error(label(where), code);
  }
  port_ = endpoint_of(getsockname, descriptor_).port;
}

std::optional<Socket> Listener::accept(Seconds patience) {
  while (wait_for(descriptor_.get(), POLLIN, Seconds::max()) == Wait::ready) {
    Descriptor client(accept4(descriptor_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (client) return Socket(std::move(client), patience);
    // Out of descriptors: the client stays in the backlog until one is free.
    if (errno == EMFILE || errno == ENFILE) this_task::sleep(ACCEPT_RETRY);
  }
  return std::nullopt;
}

std::string local_ip() {
  // Connecting a datagram socket only chooses a route.
  const Descriptor probe = open_socket(SOCK_DGRAM);
  if (attach(connect_call, probe, {"10.255.255.255", 1}) != 0) return "127.0.0.1";
  return endpoint_of(getsockname, probe).address;
}

std::vector<std::string> own_addresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) throw_os_error("getifaddrs");
  std::vector<std::string> addresses;
  for (const ifaddrs* item = list; item; item = item->ifa_next) {
    if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET) continue;
    std::array<char, INET_ADDRSTRLEN> text{};
    const auto* address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
    addresses.emplace_back(inet_ntop(AF_INET, &address->sin_addr, text.data(), text.size()));
  }
  freeifaddrs(list);
  return addresses;
}

bool is_loopback_address(std::string_view address) {
  in_addr parsed{};
  return inet_pton(AF_INET, std::string(address).c_str(), &parsed) == 1 &&
         (ntohl(parsed.s_addr) >> 24) == 127;
}

}  // namespace tesmar
