// The model transport against a TLS fake on loopback, each figure beside a
// bare libcurl handle doing the same work in the same run:
// - a 2 KiB POST on a reused connection (p50/p99 of one send);
// - token latency: the fake writes 500 SSE deltas 1 ms apart, measured from
//   the server's write to the decoded text (to the raw write callback for the
//   bare handle);
// - cancel of a silent stream: from the stop request to the call's return.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <stop_token>
#include <vector>

#include "ombrix_core/llm/sse.h"
#include "ombrix_core/llm/transport/client_transport.h"
#include "ombrix_core/llm/transport/stream_text.h"
#include "ombrix_core/testing/tls_fake_server.h"

namespace {

using namespace ombrix_core::llm;
using ombrix_core::testing::FakeResponse;
using ombrix_core::testing::TlsFakeServer;
using Clock = std::chrono::steady_clock;

constexpr int kDeltas = 500;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void report_percentiles(benchmark::State& state, std::vector<double> samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) { return samples[static_cast<size_t>(q * static_cast<double>(samples.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

transport::ClientTransport fake_transport() {
  transport::TransportOptions options;
  options.extra_ca_pem = ombrix_core::testing::test_certificates().ca_pem;
  return *transport::ClientTransport::create(options);
}

// A bare easy handle that trusts the test CA, reused so its connection is too.
struct BareCurl {
  CURL* easy = curl_easy_init();
  BareCurl() {
    const std::string& pem = ombrix_core::testing::test_certificates().ca_pem;
    curl_blob blob{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  }
  ~BareCurl() { curl_easy_cleanup(easy); }
};

std::string sse_delta(int i) {
  return "data: {\"choices\":[{\"delta\":{\"content\":\"t" + std::to_string(i) + "\"}}]}\n\n";
}

FakeResponse delta_stream() {
  std::vector<std::string> pieces;
  for (int i = 0; i < kDeltas; ++i) pieces.push_back(sse_delta(i));
  FakeResponse response = FakeResponse::streamed(200, std::move(pieces));
  response.headers = {{"Content-Type", "text/event-stream"}};
  response.gap = std::chrono::milliseconds(1);
  return response;
}

const std::string kBody(2048, 'p');

void BM_Send2KiBPost(benchmark::State& state) {
  TlsFakeServer server;
  server.respond_always(FakeResponse::whole(200, "{\"ok\":true}"));
  const transport::ClientTransport t = fake_transport();
  const transport::HttpRequest request = *transport::HttpRequest::create(
      transport::HttpMethod::Post, server.url("/v1/messages"), {{"content-type", "application/json"}}, kBody);
  (void)t.send(request);  // opens the connection every later send reuses
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(t.send(request));
    samples.push_back(micros(Clock::now() - start));
  }
  report_percentiles(state, std::move(samples));
}
BENCHMARK(BM_Send2KiBPost)->Iterations(3000)->Unit(benchmark::kMicrosecond);

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_Send2KiBPost_BareCurl(benchmark::State& state) {
  TlsFakeServer server;
  server.respond_always(FakeResponse::whole(200, "{\"ok\":true}"));
  BareCurl bare;
  curl_slist* headers = curl_slist_append(nullptr, "content-type: application/json");
  const std::string url = server.url("/v1/messages");
  curl_easy_setopt(bare.easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(bare.easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(bare.easy, CURLOPT_POSTFIELDS, kBody.data());
  curl_easy_setopt(bare.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(kBody.size()));
  curl_easy_setopt(bare.easy, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_perform(bare.easy);
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(curl_easy_perform(bare.easy));
    samples.push_back(micros(Clock::now() - start));
  }
  curl_slist_free_all(headers);
  report_percentiles(state, std::move(samples));
}
BENCHMARK(BM_Send2KiBPost_BareCurl)->Iterations(3000)->Unit(benchmark::kMicrosecond);

// Latency of each delta from the server's write to the reader's hands.
std::vector<double> latencies(const TlsFakeServer& server, size_t first_piece,
                              const std::vector<Clock::time_point>& arrivals) {
  const std::vector<Clock::time_point> written = server.piece_write_times();
  std::vector<double> out;
  for (size_t i = 0; i < arrivals.size() && first_piece + i < written.size(); ++i) {
    out.push_back(micros(arrivals[i] - written[first_piece + i]));
  }
  return out;
}

void BM_TokenLatency(benchmark::State& state) {
  TlsFakeServer server;
  server.respond_always(delta_stream());
  const transport::ClientTransport t = fake_transport();
  const transport::HttpRequest request =
      *transport::HttpRequest::create(transport::HttpMethod::Get, server.url("/stream"), {}, {});
  std::vector<double> samples;
  for (auto _ : state) {
    const size_t first_piece = server.piece_write_times().size();
    sse::SseDecoder decoder(sse::SseFlavor::OpenAiCompat);
    std::string pending;
    std::vector<Clock::time_point> arrivals;
    (void)t.send_streaming(request, [&](std::string_view chunk) {
      pending.append(chunk);
      if (std::optional<std::string> text = transport::take_valid_utf8(pending)) {
        for (size_t n = decoder.push(*text).size(); n > 0; --n) arrivals.push_back(Clock::now());
      }
      return true;
    });
    std::vector<double> run = latencies(server, first_piece, arrivals);
    samples.insert(samples.end(), run.begin(), run.end());
  }
  report_percentiles(state, std::move(samples));
}
BENCHMARK(BM_TokenLatency)->Iterations(3)->Unit(benchmark::kMillisecond);

struct Arrivals {
  std::vector<Clock::time_point> times;
};

size_t stamp_arrival(char*, size_t size, size_t count, void* user) {
  static_cast<Arrivals*>(user)->times.push_back(Clock::now());
  return size * count;
}

void BM_TokenLatency_BareCurl(benchmark::State& state) {
  TlsFakeServer server;
  server.respond_always(delta_stream());
  BareCurl bare;
  const std::string url = server.url("/stream");
  curl_easy_setopt(bare.easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(bare.easy, CURLOPT_WRITEFUNCTION, stamp_arrival);
  std::vector<double> samples;
  for (auto _ : state) {
    const size_t first_piece = server.piece_write_times().size();
    Arrivals arrivals;
    curl_easy_setopt(bare.easy, CURLOPT_WRITEDATA, &arrivals);
    curl_easy_perform(bare.easy);
    std::vector<double> run = latencies(server, first_piece, arrivals.times);
    samples.insert(samples.end(), run.begin(), run.end());
  }
  report_percentiles(state, std::move(samples));
}
BENCHMARK(BM_TokenLatency_BareCurl)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CancelSilentStream(benchmark::State& state) {
  TlsFakeServer server;
  FakeResponse silent = FakeResponse::streamed(200, {"data: {}\n\n"});
  silent.hold_open = true;
  server.respond_always(silent);
  const transport::ClientTransport t = fake_transport();
  const transport::HttpRequest request =
      *transport::HttpRequest::create(transport::HttpMethod::Get, server.url("/silent"), {}, {});
  std::vector<double> samples;
  for (auto _ : state) {
    std::stop_source stop;
    std::promise<void> first;
    bool told = false;
    auto call = std::async(std::launch::async, [&] {
      return t.send_streaming(request, [&](std::string_view) {
        if (!std::exchange(told, true)) first.set_value();
        return true;
      }, stop.get_token());
    });
    first.get_future().wait();
    const auto start = Clock::now();
    stop.request_stop();
    benchmark::DoNotOptimize(call.get());
    samples.push_back(micros(Clock::now() - start));
    server.end_held_streams();
  }
  report_percentiles(state, std::move(samples));
}
BENCHMARK(BM_CancelSilentStream)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
