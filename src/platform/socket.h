// TCP over IPv4, blocking with time-outs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/time.h"

namespace tesmar {

struct Endpoint {
  std::string address;
  int port = 0;
};

// The other side closed, reset or stalled, or the waiting task was asked to stop.
class PeerGone : public Error {
 public:
  explicit PeerGone(const std::string& why) : Error("ConnectionError", why) {}
};

class Socket {
 public:
  // `patience` bounds each wait for the other side.
  Socket(Descriptor descriptor, Seconds patience);
  static Socket connect(const Endpoint& to, Seconds patience, const std::string& from = "0.0.0.0");

  const Endpoint& peer() const { return peer_; }
  const Endpoint& local() const { return local_; }
  Seconds patience() const { return patience_; }

  // 0 once the other side has finished sending.
  size_t read_some(char* buffer, size_t size);
  void write(std::string_view bytes);
  // Without copying through memory. Throws when the file has fewer bytes than that.
  void write_file(const File& file, int64_t offset, int64_t length);
  void finish_writing();
  // Discards what still arrives, for at most `limit`. Closing a socket with unread bytes resets
  // the connection, which can take the reply with it.
  void drain(Seconds limit);

 private:
  // Repeats a non-blocking call until it makes progress.
  template <class Call>
  size_t persist(short events, Call call);

  Descriptor descriptor_;
  Seconds patience_;
  Endpoint peer_;
  Endpoint local_;
};

class Listener {
 public:
  // Port 0 takes a free one. A restart can bind at once, a second listener never.
  explicit Listener(const Endpoint& where);

  int port() const { return port_; }
  // Waits for a client; nothing once the calling task is asked to stop.
  std::optional<Socket> accept(Seconds patience);

 private:
  Descriptor descriptor_;
  int port_;
};

// The address by which other machines reach this one, or "127.0.0.1". Sends nothing.
std::string local_ip();

// The IPv4 addresses of all of this machine's interfaces, loopback included.
std::vector<std::string> own_addresses();

// An IPv4 address of 127/8, written as one: "127.1" or "127.evil.example" is none.
bool is_loopback_address(std::string_view address);

}  // namespace tesmar
