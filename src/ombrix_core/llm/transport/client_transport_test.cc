#include "ombrix_core/llm/transport/client_transport.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "ombrix_base/testing/manual_clock.h"
#include "ombrix_core/db_sink.h"
#include "ombrix_core/llm/transport/recorded_send.h"
#include "ombrix_core/llm/transport/request_headers.h"
#include "ombrix_core/testing/tls_fake_server.h"

namespace ombrix_core::llm::transport {

void PrintTo(const TransportError& error, std::ostream* out) { *out << error.to_string(); }

namespace {

using ombrix_core::testing::FakeResponse;
using ombrix_core::testing::RecordedRequest;
using ombrix_core::testing::TlsFakeServer;
using public_web_dns::ResolveError;
using web_fetch::IpAddress;
using web_fetch::Ipv4Address;

constexpr Ipv4Address kLoopback{127, 0, 0, 1};
constexpr Ipv4Address kSecondLoopback{127, 0, 0, 2};

// Answers each name from a script: one answer per call, the last one repeated.
class ScriptedResolver final : public public_web_dns::Resolver {
 public:
  void answer(const std::string& host, std::vector<std::vector<IpAddress>> answers) {
    const std::lock_guard lock(mutex_);
    answers_[host] = std::move(answers);
  }
  std::expected<std::vector<IpAddress>, ResolveError> resolve(std::string_view host) const override {
    const std::lock_guard lock(mutex_);
    ++calls_;
    auto found = answers_.find(std::string(host));
    if (found == answers_.end()) return std::unexpected(public_web_dns::LookupFailed{"unknown name"});
    std::vector<std::vector<IpAddress>>& script = found->second;
    std::vector<IpAddress> answer = script.front();
    if (script.size() > 1) script.erase(script.begin());
    return answer;
  }
  int calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::vector<std::vector<IpAddress>>> answers_;
  mutable int calls_ = 0;
};

// Tests admit 127.0.0.2 as if it were public, so a public-web request can reach a fake at all.
bool admitted_in_tests(const IpAddress& address) {
  return web_fetch::is_public_ip(address) || address == IpAddress(kSecondLoopback);
}

class ClientTransportTest : public ::testing::Test {
 protected:
  ClientTransportTest() {
    for (const std::string& host : ombrix_core::testing::kFakeHostNames) resolver_->answer(host, {{kLoopback}});
  }

  TransportOptions options() const {
    TransportOptions options;
    options.clock = clock_;
    options.extra_ca_pem = ombrix_core::testing::test_certificates().ca_pem;
    options.resolver = resolver_;
    options.public_web_admits = admitted_in_tests;
    return options;
  }
  ClientTransport transport() const { return *ClientTransport::create(options()); }

  static HttpRequest request(HttpMethod method, std::string url, Headers headers = {},
                             std::optional<std::string> body = std::nullopt) {
    return *HttpRequest::create(method, std::move(url), std::move(headers), std::move(body));
  }

  std::shared_ptr<ombrix_base::testing::ManualClock> clock_ = std::make_shared<ombrix_base::testing::ManualClock>();
  std::shared_ptr<ScriptedResolver> resolver_ = std::make_shared<ScriptedResolver>();
  TlsFakeServer server_;
};

TEST_F(ClientTransportTest, SendsExactlyTheCallersRequest) {
  server_.respond(FakeResponse::whole(201, "caf\xC3\xA9 \xFF", {{"Retry-After", " +120 "}}));
  const std::string body(2048, 'b');
  const HttpRequest post = request(HttpMethod::Post, server_.url("/v1/messages?x=1"),
                                   {{"x-api-key", "k1"}, {"X-Dup", "one"}, {"X-Dup", "two"}, {"X-Tab", "a\tb"},
                                    {"content-type", "application/json"}},
                                   body);
  const std::expected<HttpResponse, TransportError> response = transport().send(post);
  ASSERT_TRUE(response) << response.error().to_string();
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, "caf\xC3\xA9 \xEF\xBF\xBD");
  EXPECT_EQ(response->retry_after_secs, 120u);

  const std::vector<RecordedRequest> seen = server_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/messages?x=1");
  EXPECT_EQ(seen[0].body, body);
  EXPECT_EQ(seen[0].header("x-api-key"), "k1");
  EXPECT_EQ(seen[0].header("x-tab"), "a\tb");
  std::vector<std::string> duplicates;
  for (const auto& [name, value] : seen[0].headers) {
    if (name == "X-Dup") duplicates.push_back(value);
  }
  EXPECT_EQ(duplicates, (std::vector<std::string>{"one", "two"}));
  // The library adds nothing of its own that the caller did not ask for.
  EXPECT_FALSE(seen[0].has_header("user-agent"));
  EXPECT_FALSE(seen[0].has_header("accept"));
  EXPECT_FALSE(seen[0].has_header("expect"));
}

TEST_F(ClientTransportTest, UnsafeHeadersAreRefusedBeforeAnyConnection) {
  const Headers refused[] = {
      {{"x-a", "v\r\nInjected: yes"}}, {{"x-a", "line\nfeed"}}, {{"x-a", std::string("nul\0byte", 8)}},
      {{"x-a", "bell\x07"}},           {{"x-a", "del\x7f"}},      {{"Bad Name", "v"}},
      {{"x:y", "v"}},                  {{"", "v"}},
  };
  for (const Headers& headers : refused) {
    const std::expected<HttpResponse, TransportError> response =
        transport().send(request(HttpMethod::Get, server_.url(), headers));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind(), TransportError::Kind::TransportFailed);
    const std::expected<StreamOutcome, TransportError> streamed = transport().send_streaming(
        request(HttpMethod::Get, server_.url(), headers), [](std::string_view) { return true; });
    EXPECT_FALSE(streamed);
  }
  EXPECT_EQ(server_.connections(), 0u);
}

TEST_F(ClientTransportTest, OnlyHttpsUrlsMakeRequests) {
  EXPECT_EQ(HttpRequest::create(HttpMethod::Get, "HTTPS://provider.test/", {}, {}).error(),
            TransportError::insecure("HTTPS://provider.test/"));
  EXPECT_EQ(HttpRequest::create(HttpMethod::Get, "http://provider.test/", {}, {}).error().kind(),
            TransportError::Kind::Insecure);
  EXPECT_TRUE(HttpRequest::create(HttpMethod::Get, "https://", {}, {}));
}

TEST_F(ClientTransportTest, ResponseSizeLimits) {
  HttpRequest limited = request(HttpMethod::Get, server_.url());
  limited.max_response_bytes = 1000;

  server_.respond(FakeResponse::whole(200, std::string(1001, 'x')));
  EXPECT_EQ(transport().send(limited).error(), TransportError::body_too_large(1000));
  server_.respond(FakeResponse::whole(200, std::string(1000, 'x')));
  EXPECT_EQ(transport().send(limited)->body.size(), 1000u);
  server_.respond(FakeResponse::streamed(200, {std::string(600, 'x'), std::string(600, 'y')}));
  EXPECT_EQ(transport().send(limited).error(), TransportError::body_too_large(1000));
}

TEST_F(ClientTransportTest, RedirectsFollowOurRule) {
  // Four redirects are followed; the credentials stay while the host does.
  for (int hop = 1; hop <= 4; ++hop) {
    server_.respond(FakeResponse::whole(302, "", {{"Location", server_.url("/hop" + std::to_string(hop), "provider.test")}}));
  }
  server_.respond(FakeResponse::whole(200, "arrived"));
  const std::expected<HttpResponse, TransportError> followed = transport().send(
      request(HttpMethod::Get, server_.url("/", "provider.test"), {{"Authorization", "Bearer t"}}));
  ASSERT_TRUE(followed) << followed.error().to_string();
  EXPECT_EQ(followed->body, "arrived");
  ASSERT_EQ(server_.requests().size(), 5u);
  EXPECT_EQ(server_.requests()[4].target, "/hop4");
  EXPECT_EQ(server_.requests()[4].header("authorization"), "Bearer t");

  // The fifth is refused.
  for (int hop = 1; hop <= 5; ++hop) server_.respond(FakeResponse::whole(302, "", {{"Location", "/again"}}));
  EXPECT_EQ(transport().send(request(HttpMethod::Get, server_.url("/", "provider.test"))).error(),
            TransportError::failed("too many redirects"));

  // Never to a private address.
  server_.respond(FakeResponse::whole(307, "", {{"Location", "https://127.0.0.1:1/"}}));
  EXPECT_EQ(transport().send(request(HttpMethod::Get, server_.url("/", "provider.test"))).error(),
            TransportError::failed("redirect to an address that is never read"));
}

TEST_F(ClientTransportTest, RedirectToAnotherHostDropsCredentialsAndA303DropsTheBody) {
  server_.respond(FakeResponse::whole(303, "", {{"Location", server_.url("/done", "other.test")}}));
  server_.respond(FakeResponse::whole(200, "ok"));
  const std::expected<HttpResponse, TransportError> response = transport().send(
      request(HttpMethod::Post, server_.url("/start", "provider.test"),
              {{"Authorization", "Bearer t"}, {"x-api-key", "k"}, {"Cookie", "c=1"}, {"content-type", "text/plain"},
               {"x-keep", "1"}},
              "payload"));
  ASSERT_TRUE(response) << response.error().to_string();
  const RecordedRequest second = server_.requests().at(1);
  EXPECT_EQ(second.method, "GET");
  EXPECT_EQ(second.body, "");
  EXPECT_FALSE(second.has_header("authorization"));
  EXPECT_FALSE(second.has_header("x-api-key"));
  EXPECT_FALSE(second.has_header("cookie"));
  EXPECT_FALSE(second.has_header("content-type"));
  EXPECT_EQ(second.header("x-keep"), "1");
}

TEST_F(ClientTransportTest, NoRedirectRequestsSeeTheRedirectItself) {
  server_.respond(FakeResponse::whole(302, "moved", {{"Location", "/elsewhere"}}));
  HttpRequest plain = request(HttpMethod::Get, server_.url());
  plain.no_redirect = true;
  const std::expected<HttpResponse, TransportError> response = transport().send(plain);
  ASSERT_TRUE(response) << response.error().to_string();
  EXPECT_EQ(response->status, 302);
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(ClientTransportTest, ClientsThatMustNotRetryNeverReuseAConnection) {
  const ClientTransport shared = transport();
  for (int i = 0; i < 2; ++i) {
    server_.respond(FakeResponse::whole(200, "a"));
    ASSERT_TRUE(shared.send(request(HttpMethod::Get, server_.url())));
  }
  EXPECT_EQ(server_.connections(), 1u);

  HttpRequest once = request(HttpMethod::Post, server_.url(), {}, "x");
  once.no_redirect = true;
  const ClientTransport decisions = *ClientTransport::decisions(options());
  for (const ClientTransport* t : {&shared, &decisions}) {
    for (int i = 0; i < 2; ++i) {
      server_.respond(FakeResponse::whole(200, "a"));
      ASSERT_TRUE(t->send(t == &shared ? once : request(HttpMethod::Post, server_.url(), {}, "x")));
    }
  }
  EXPECT_EQ(server_.connections(), 5u);
}

TEST_F(ClientTransportTest, StreamingHandsOutChunksAndBoundsErrorBodies) {
  std::vector<std::string> chunks;
  const auto collect = [&](std::string_view chunk) {
    chunks.emplace_back(chunk);
    return true;
  };
  server_.respond(FakeResponse::streamed(200, {"data: a\n", "data: b\n"}));
  const std::expected<StreamOutcome, TransportError> done =
      transport().send_streaming(request(HttpMethod::Get, server_.url()), collect);
  ASSERT_TRUE(done) << done.error().to_string();
  EXPECT_EQ(std::get<StreamCompleted>(*done).status, 200);
  std::string joined;
  for (const std::string& c : chunks) joined += c;
  EXPECT_EQ(joined, "data: a\ndata: b\n");

  chunks.clear();
  server_.respond(FakeResponse::whole(500, std::string(1000, 'e'), {{"Retry-After", "7"}}));
  const std::expected<StreamOutcome, TransportError> failed =
      transport().send_streaming(request(HttpMethod::Get, server_.url()), collect);
  ASSERT_TRUE(failed);
  const auto& failure = std::get<StreamHttpFailure>(*failed);
  EXPECT_EQ(failure.status, 500);
  EXPECT_EQ(failure.body, std::string(1000, 'e'));
  EXPECT_EQ(failure.retry_after_secs, 7u);
  EXPECT_TRUE(chunks.empty());

  server_.respond(FakeResponse::whole(500, std::string(70'000, 'e')));
  EXPECT_EQ(transport().send_streaming(request(HttpMethod::Get, server_.url()), collect).error(),
            TransportError::body_too_large(65'536));
  HttpRequest capped = request(HttpMethod::Get, server_.url());
  capped.max_response_bytes = 4096;
  server_.respond(FakeResponse::streamed(500, {std::string(3000, 'e'), std::string(3000, 'e')}));
  EXPECT_EQ(transport().send_streaming(capped, collect).error(), TransportError::body_too_large(4096));

  // The chunk that crosses the limit never reaches the reader.
  capped.max_response_bytes = 1000;
  server_.respond(FakeResponse::streamed(200, {std::string(600, 'a'), std::string(600, 'b')}));
  EXPECT_EQ(transport().send_streaming(capped, collect).error(), TransportError::body_too_large(1000));
  size_t delivered = 0;
  for (const std::string& c : chunks) delivered += c.size();
  EXPECT_LE(delivered, 1000u);
  for (const std::string& c : chunks) EXPECT_EQ(c.find('b'), std::string::npos);
}

TEST_F(ClientTransportTest, CancelEndsASilentStream) {
  FakeResponse silent = FakeResponse::streamed(200, {"data: first\n"});
  silent.hold_open = true;
  server_.respond(silent);
  std::stop_source stop;
  std::promise<void> first_chunk;
  const ClientTransport t = transport();
  auto call = std::async(std::launch::async, [&] {
    bool told = false;
    return t.send_streaming(request(HttpMethod::Get, server_.url()), [&](std::string_view) {
      if (!std::exchange(told, true)) first_chunk.set_value();
      return true;
    }, stop.get_token());
  });
  first_chunk.get_future().wait();
  stop.request_stop();
  EXPECT_EQ(call.get().error(), TransportError::failed("request cancelled"));
}

TEST_F(ClientTransportTest, DeadlineIsReadFromTheTransportsClock) {
  FakeResponse silent = FakeResponse::streamed(200, {"data: first\n"});
  silent.hold_open = true;
  server_.respond(silent);
  HttpRequest timed = request(HttpMethod::Get, server_.url());
  timed.timeout = std::chrono::seconds(5);
  const std::expected<StreamOutcome, TransportError> outcome = transport().send_streaming(timed, [&](std::string_view) {
    clock_->advance(std::chrono::seconds(6));
    return true;
  });
  EXPECT_EQ(outcome.error(), TransportError::failed("request timed out"));
}

TEST_F(ClientTransportTest, PublicWebReachesOnlyAdmittedAddresses) {
  auto [second, first] = TlsFakeServer::pair_on_one_port();
  resolver_->answer("web.test", {{kSecondLoopback}, {kLoopback}});
  HttpRequest read = request(HttpMethod::Get, second->url("/page", "web.test"));
  read.public_web = true;
  const ClientTransport t = transport();

  second->respond(FakeResponse::whole(200, "public page"));
  const std::expected<HttpResponse, TransportError> page = t.send(read);
  ASSERT_TRUE(page) << page.error().to_string();
  EXPECT_EQ(page->body, "public page");
  EXPECT_EQ(second->requests().at(0).local_address, "127.0.0.2");

  // The name now points at 127.0.0.1: refused before any connection, pooled or new.
  EXPECT_EQ(t.send(read).error(), TransportError::destination_not_public());
  EXPECT_EQ(first->connections(), 0u);
  EXPECT_EQ(second->requests().size(), 1u);

  // A redirect is checked again, by name and by address.
  resolver_->answer("web.test", {{kSecondLoopback}});
  resolver_->answer("other.test", {{kLoopback}});
  second->respond(FakeResponse::whole(302, "", {{"Location", second->url("/", "other.test")}}));
  EXPECT_EQ(t.send(read).error(), TransportError::destination_not_public());
  second->respond(FakeResponse::whole(302, "", {{"Location", "https://127.0.0.1:" + std::to_string(second->port())}}));
  EXPECT_EQ(t.send(read).error(), TransportError::destination_not_public());
  EXPECT_EQ(first->connections(), 0u);
}

TEST_F(ClientTransportTest, PublicWebRefusals) {
  const ClientTransport t = transport();
  HttpRequest literal = request(HttpMethod::Get, server_.url());
  literal.public_web = true;
  EXPECT_EQ(t.send(literal).error(), TransportError::destination_not_public());

  HttpRequest named = request(HttpMethod::Get, server_.url("/", "web.test"));
  named.public_web = true;
  resolver_->answer("web.test", {{kLoopback, IpAddress(web_fetch::Ipv4Address{10, 0, 0, 5})}});
  EXPECT_EQ(t.send(named).error(), TransportError::destination_not_public());

  const auto guard = std::make_shared<const std::function<std::expected<void, TransportError>(
      const std::function<void()>&)>>([](const std::function<void()>& write) -> std::expected<void, TransportError> {
    write();
    return {};
  });
  resolver_->answer("web.test", {{kSecondLoopback}});
  EXPECT_EQ(t.with_dispatch_guard(guard).send(named).error(), TransportError::destination_not_public());
  EXPECT_EQ(server_.connections(), 0u);
}

TEST_F(ClientTransportTest, AGuardedTransportNeverFallsBackToThePooledClients) {
  bool guard_called = false;
  const auto guard = std::make_shared<const std::function<std::expected<void, TransportError>(
      const std::function<void()>&)>>([&](const std::function<void()>& write) -> std::expected<void, TransportError> {
    guard_called = true;
    write();
    return {};
  });
  server_.respond(FakeResponse::whole(200, "unreviewed"));
  EXPECT_EQ(transport().with_dispatch_guard(guard).send(request(HttpMethod::Post, server_.url(), {}, "recap")).error(),
            TransportError::failed("invalid reviewed request"));
  EXPECT_FALSE(guard_called);
  EXPECT_EQ(server_.connections(), 0u);
}

TEST_F(ClientTransportTest, StagesAreToldInOrder) {
  std::vector<std::string> stages;
  const auto observer = std::make_shared<const std::function<void(std::string_view, ombrix_base::MonotonicClock::Duration)>>(
      [&](std::string_view stage, ombrix_base::MonotonicClock::Duration) { stages.emplace_back(stage); });
  server_.respond(FakeResponse::whole(200, "x"));
  ASSERT_TRUE(transport().with_stage_observer(observer).send(request(HttpMethod::Get, server_.url())));
  EXPECT_EQ(stages, (std::vector<std::string>{"request_dispatch", "headers_received", "body_done"}));
}

TEST_F(ClientTransportTest, AnUnwritableTraceSendsNothing) {
  // The real database sink, with no database behind it.
  const db_sink::DbTraceabilitySink sink(std::make_shared<const std::function<int64_t()>>([] { return int64_t{0}; }),
                                         nullptr);
  server_.respond(FakeResponse::whole(200, "never"));
  const std::expected<HttpResponse, LlmError> response =
      send_recorded(transport(), sink, request(HttpMethod::Post, server_.url("/v1/messages"), {}, "{\"a\":1}"),
                    traceability::Route::MessagesApi, "chat", true);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().to_string(), "traceability log unavailable; nothing was sent");
  EXPECT_EQ(server_.connections(), 0u);
}

TEST_F(ClientTransportTest, ConnectionFailuresSayNothingWasSent) {
  TransportOptions unresolvable = options();
  const ClientTransport t = *ClientTransport::create(unresolvable);
  const std::expected<HttpResponse, TransportError> response = t.send(request(HttpMethod::Get, "https://nowhere.test/"));
  EXPECT_EQ(response.error(), TransportError::unreachable("unknown name"));
  // A port nobody listens on.
  const std::expected<HttpResponse, TransportError> refused = t.send(request(HttpMethod::Get, "https://127.0.0.1:1/"));
  EXPECT_EQ(refused.error().kind(), TransportError::Kind::Unreachable);
}

}  // namespace
}  // namespace ombrix_core::llm::transport
