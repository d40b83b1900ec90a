// Which certificate chains the built-in roots accept. The loopback build's roots are the test CA
// and the public list; a root is read only when a chain names it, so a chain through an
// intermediate and one that ends nowhere must both be judged as a full store would.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <string>
#include <vector>

#include "helper/src/roots.hpp"

namespace {

X509* certificate(const std::string& name) {
  FILE* file = std::fopen((std::string(QV_TEST_TLS) + "/" + name).c_str(), "r");
  if (!file) return nullptr;
  X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  return cert;
}

// Whether the server certificate `leaf`, sent with `sent`, leads to a built-in root.
bool trusted(const std::string& leaf, const std::vector<std::string>& sent) {
  X509* cert = certificate(leaf);
  STACK_OF(X509)* chain = sk_X509_new_null();
  for (const auto& name : sent) sk_X509_push(chain, certificate(name));
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  X509_STORE_CTX_init(context, helper::roots::store(), cert, chain);
  bool ok = X509_verify_cert(context) == 1;
  X509_STORE_CTX_free(context);
  sk_X509_pop_free(chain, X509_free);
  X509_free(cert);
  return ok;
}

}  // namespace

TEST(Roots, AChainCountsOnlyWhenItEndsAtABuiltInRoot) {
  struct Case {
    std::string leaf;
    std::vector<std::string> sent;
    bool trusted;
  };
  const std::vector<Case> cases = {
      {"server.pem", {}, true},           // signed by a built-in root
      {"leaf.pem", {"inner.pem"}, true},  // through the intermediate the server sends
      {"leaf.pem", {}, false},            // the intermediate missing
      {"stranger.pem", {}, false},        // self-signed, not built in
      {"leaf.pem", {"inner.pem"}, true},  // again, with the roots it needs read already
  };
  for (const auto& c : cases) EXPECT_EQ(trusted(c.leaf, c.sent), c.trusted) << c.leaf << " with " << c.sent.size();
}
