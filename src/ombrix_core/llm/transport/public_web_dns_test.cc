#include "ombrix_core/llm/transport/public_web_dns.h"

#include <gtest/gtest.h>

namespace ombrix_core::llm::transport::public_web_dns {
namespace {

class FixedResolver final : public Resolver {
 public:
  explicit FixedResolver(std::expected<std::vector<IpAddress>, ResolveError> answer) : answer_(std::move(answer)) {}
  std::expected<std::vector<IpAddress>, ResolveError> resolve(std::string_view) const override { return answer_; }

 private:
  std::expected<std::vector<IpAddress>, ResolveError> answer_;
};

std::vector<IpAddress> addresses(std::initializer_list<std::string_view> texts) {
  std::vector<IpAddress> out;
  for (const std::string_view text : texts) out.push_back(*web_fetch::parse_ip(text));
  return out;
}

std::expected<std::vector<IpAddress>, ResolveError> public_answer(std::initializer_list<std::string_view> texts) {
  return PublicWebResolver(std::make_shared<FixedResolver>(addresses(texts))).resolve("name.example");
}

TEST(PublicWebResolverTest, KeepsPublicAddressesInTheLookupsOrder) {
  EXPECT_EQ(*public_answer({"10.0.0.5", "5.6.7.8"}), addresses({"5.6.7.8"}));
  EXPECT_EQ(*public_answer({"1.1.1.1", "192.168.1.2", "2a00:1::1"}), addresses({"1.1.1.1", "2a00:1::1"}));
  EXPECT_EQ(*public_answer({"100.128.0.1"}), addresses({"100.128.0.1"}));
}

TEST(PublicWebResolverTest, NothingPublicIsNotPublic) {
  for (const auto& only : {addresses({"127.0.0.1"}), addresses({"::1"}), addresses({"192.168.1.20"}),
                           addresses({"100.64.0.1"}), std::vector<IpAddress>{}}) {
    const auto answer = PublicWebResolver(std::make_shared<FixedResolver>(only)).resolve("x");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(std::holds_alternative<NotPublic>(answer.error()));
  }
  EXPECT_EQ(NotPublic::kText, "web DNS destination is not public");
}

TEST(PublicWebResolverTest, AFailedLookupIsPassedOn) {
  const auto answer = PublicWebResolver(std::make_shared<FixedResolver>(std::unexpected(LookupFailed{"no such name"})))
                          .resolve("x");
  ASSERT_FALSE(answer);
  EXPECT_EQ(std::get<LookupFailed>(answer.error()).text, "no such name");
}

}  // namespace
}  // namespace ombrix_core::llm::transport::public_web_dns
