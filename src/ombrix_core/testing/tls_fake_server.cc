#include "ombrix_core/testing/tls_fake_server.h"

#include <httplib.h>
#include <openssl/pem.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>

namespace ombrix_core::testing {

struct TlsFakeServer::State {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::deque<FakeResponse> responses;
  std::vector<RecordedRequest> requests;
  std::optional<FakeResponse> fallback;
  std::vector<std::chrono::steady_clock::time_point> piece_write_times;
  std::atomic<size_t> connections{0};
  uint64_t held_generation = 0;
  bool stopping = false;
};

namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Counts each accepted connection as it is handed to a worker.
class CountingPool final : public httplib::ThreadPool {
 public:
  CountingPool(std::atomic<size_t>& connections) : httplib::ThreadPool(8), connections_(connections) {}
  void enqueue(std::function<void()> fn) override {
    connections_.fetch_add(1);
    httplib::ThreadPool::enqueue(std::move(fn));
  }

 private:
  std::atomic<size_t>& connections_;
};

template <class T, class Read>
T* from_pem(const std::string& pem, Read read) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  T* value = read(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!value) throw std::runtime_error("fake server: unreadable PEM");
  return value;
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) return v;
  }
  return {};
}

bool RecordedRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); });
}

TlsFakeServer::TlsFakeServer(std::string address, int port, const TestCertificates& certificates)
    : address_(std::move(address)), state_(std::make_shared<State>()) {
  X509* certificate = from_pem<X509>(certificates.server_certificate_pem, PEM_read_bio_X509);
  EVP_PKEY* key = from_pem<EVP_PKEY>(certificates.server_key_pem, PEM_read_bio_PrivateKey);
  server_ = std::make_unique<httplib::SSLServer>(certificate, key);
  X509_free(certificate);
  EVP_PKEY_free(key);
  if (!server_->is_valid()) throw std::runtime_error("fake server: TLS set-up failed");

  std::shared_ptr<State> state = state_;
  server_->new_task_queue = [state] { return new CountingPool(state->connections); };
  server_->set_keep_alive_max_count(100'000);
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_timeout(60);
  const auto handle = [state](const httplib::Request& request, httplib::Response& response) {
    FakeResponse scripted;
    scripted.status = 500;
    scripted.body = "no scripted response";
    {
      const std::lock_guard lock(state->mutex);
      RecordedRequest recorded;
      recorded.method = request.method;
      recorded.target = request.target;
      recorded.body = request.body;
      recorded.local_address = request.local_addr;
      recorded.remote_port = request.remote_port;
      for (const auto& [name, value] : request.headers) recorded.headers.emplace_back(name, value);
      state->requests.push_back(std::move(recorded));
      if (!state->responses.empty()) {
        scripted = std::move(state->responses.front());
        state->responses.pop_front();
      } else if (state->fallback) {
        scripted = *state->fallback;
      }
    }
    state->changed.notify_all();
    response.status = scripted.status;
    std::string content_type = "text/plain";
    for (const auto& [name, value] : scripted.headers) {
      if (iequals(name, "content-type")) content_type = value;
      else response.set_header(name, value);
    }
    if (!scripted.chunked) {
      response.set_content(scripted.body, content_type);
      return;
    }
    auto shared = std::make_shared<FakeResponse>(std::move(scripted));
    response.set_chunked_content_provider(content_type, [state, shared](size_t, httplib::DataSink& sink) {
      for (size_t i = 0; i < shared->pieces.size(); ++i) {
        if (i > 0 && shared->gap.count() > 0) std::this_thread::sleep_for(shared->gap);
        {
          const std::lock_guard lock(state->mutex);
          state->piece_write_times.push_back(std::chrono::steady_clock::now());
        }
        if (!sink.write(shared->pieces[i].data(), shared->pieces[i].size())) return false;
      }
      if (shared->hold_open) {
        std::unique_lock lock(state->mutex);
        const uint64_t generation = state->held_generation;
        state->changed.wait(lock, [&] { return state->stopping || state->held_generation != generation; });
        return false;
      }
      sink.done();
      return true;
    });
  };
  server_->Get(".*", handle);
  server_->Post(".*", handle);

  if (port == 0) {
    port_ = server_->bind_to_any_port(address_);
  } else if (server_->bind_to_port(address_, port)) {
    port_ = port;
  }
  if (port_ <= 0) throw std::runtime_error("fake server: cannot bind " + address_);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the accept loop runs would be lost and the loop would never end.
  while (!server_->is_running()) std::this_thread::yield();
}

TlsFakeServer::~TlsFakeServer() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  server_->stop();
  thread_.join();
}

std::string TlsFakeServer::url(std::string_view path, std::string_view host) const {
  return "https://" + std::string(host.empty() ? std::string_view(address_) : host) + ":" + std::to_string(port_) +
         std::string(path);
}

void TlsFakeServer::respond(FakeResponse response) {
  const std::lock_guard lock(state_->mutex);
  state_->responses.push_back(std::move(response));
}

void TlsFakeServer::respond_always(FakeResponse response) {
  const std::lock_guard lock(state_->mutex);
  state_->fallback = std::move(response);
}

std::vector<std::chrono::steady_clock::time_point> TlsFakeServer::piece_write_times() const {
  const std::lock_guard lock(state_->mutex);
  return state_->piece_write_times;
}

void TlsFakeServer::end_held_streams() {
  {
    const std::lock_guard lock(state_->mutex);
    ++state_->held_generation;
  }
  state_->changed.notify_all();
}

std::vector<RecordedRequest> TlsFakeServer::requests() const {
  const std::lock_guard lock(state_->mutex);
  return state_->requests;
}

size_t TlsFakeServer::connections() const { return state_->connections.load(); }

void TlsFakeServer::wait_for_requests(size_t count) const {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->requests.size() >= count; });
}

std::pair<std::unique_ptr<TlsFakeServer>, std::unique_ptr<TlsFakeServer>> TlsFakeServer::pair_on_one_port() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    auto second = std::make_unique<TlsFakeServer>("127.0.0.2");
    try {
      auto first = std::make_unique<TlsFakeServer>("127.0.0.1", second->port());
      return {std::move(second), std::move(first)};
    } catch (const std::runtime_error&) {
      // That port is taken on 127.0.0.1; try another.
    }
  }
  throw std::runtime_error("fake server: no port free on both loopback addresses");
}

}  // namespace ombrix_core::testing
