#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ombrix_core/testing/test_certificates.h"

namespace httplib {
class SSLServer;
}

namespace ombrix_core::testing {

// One scripted answer of a fake server. `whole` and `streamed` make the common ones.
struct FakeResponse {
  static FakeResponse whole(int status, std::string body,
                            std::vector<std::pair<std::string, std::string>> headers = {}) {
    FakeResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers = std::move(headers);
    return response;
  }
  static FakeResponse streamed(int status, std::vector<std::string> pieces) {
    FakeResponse response;
    response.status = status;
    response.chunked = true;
    response.pieces = std::move(pieces);
    return response;
  }

  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent whole, with its length announced.
  std::string body;
  // When set, the body goes out chunked instead, each piece flushed on its own.
  bool chunked = false;
  std::vector<std::string> pieces;
  std::chrono::microseconds gap{0};  // between two pieces
  // After the pieces, the stream stays open and silent until the server stops.
  bool hold_open = false;
};

// One request as the fake server read it.
struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string local_address;  // which of the loopback addresses it reached
  int remote_port = 0;        // tells the client's connections apart

  // The value of the first header of that name, in any case; empty when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

// An HTTPS server on a loopback address that answers from a queue of scripted
// responses (a 500 when the queue is empty) and records every connection it
// accepts and every request it reads.
class TlsFakeServer {
 public:
  // Port 0 takes any free port.
  explicit TlsFakeServer(std::string address = "127.0.0.1", int port = 0,
                         const TestCertificates& certificates = test_certificates());
  ~TlsFakeServer();
  TlsFakeServer(const TlsFakeServer&) = delete;
  TlsFakeServer& operator=(const TlsFakeServer&) = delete;

  int port() const { return port_; }
  // "https://<host>:<port><path>"; the host defaults to the bound address.
  std::string url(std::string_view path = "/", std::string_view host = {}) const;

  void respond(FakeResponse response);
  // The answer whenever the queue is empty (benchmarks send thousands).
  void respond_always(FakeResponse response);
  // The steady-clock instant just before each streamed piece was written, in order.
  std::vector<std::chrono::steady_clock::time_point> piece_write_times() const;
  // Ends the streams held open so far, freeing the server's workers.
  void end_held_streams();
  std::vector<RecordedRequest> requests() const;
  // Connections accepted so far, whether or not a request came on them.
  size_t connections() const;
  // Blocks until at least `count` requests arrived.
  void wait_for_requests(size_t count) const;

  // Two servers on one port, one on 127.0.0.2 and one on 127.0.0.1, so that a
  // name pinned to either address reaches a different one.
  static std::pair<std::unique_ptr<TlsFakeServer>, std::unique_ptr<TlsFakeServer>> pair_on_one_port();

 private:
  struct State;

  std::string address_;
  int port_ = 0;
  std::shared_ptr<State> state_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
};

}  // namespace ombrix_core::testing
