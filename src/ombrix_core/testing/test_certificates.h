#pragma once

#include <string>
#include <vector>

namespace ombrix_core::testing {

// A certificate authority made for one test run, and a server certificate it
// signed, all in PEM. Nothing of it outlives the process.
struct TestCertificates {
  std::string ca_pem;
  std::string server_certificate_pem;
  std::string server_key_pem;
};

// Names every fake server answers for, besides 127.0.0.1 and 127.0.0.2.
inline const std::vector<std::string> kFakeHostNames = {"provider.test", "web.test", "other.test"};

// Made once per process (key generation is the slow part) and shared.
const TestCertificates& test_certificates();

}  // namespace ombrix_core::testing
