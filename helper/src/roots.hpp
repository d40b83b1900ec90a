// The root certificates built into the helper, as the store every TLS connection trusts.
//
// A root is read only when a certificate chain names it as an issuer: reading the whole public
// list (some 140 certificates, each with its public key) takes OpenSSL longer than the helper's
// whole start otherwise, while a connection needs one or two of them.
#pragma once

#include <openssl/x509.h>

#include <string_view>

namespace helper::roots {

// The trust store, one per process, shared by every TLS context (they take a reference). Nothing
// else is trusted. Any thread.
X509_STORE* store();

// Finds where each root and its subject are in the built-in text, ahead of the first
// connection. Any thread.
void prepare();

// The built-in root certificates (PEM), one build's input.
extern const std::string_view kBuiltIn;

}  // namespace helper::roots
