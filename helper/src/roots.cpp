#include "helper/src/roots.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/freed.hpp"

namespace helper::roots {

namespace {

using Certificate = common::Freed<X509, X509_free>;
using Name = common::Freed<X509_NAME, X509_NAME_free>;

struct Root {
  std::string der;      // the certificate
  std::string subject;  // its subject's encoding, taken from der
  Name name = {};       // the subject read, when a lookup needed it
  bool added = false;   // in the store
};

// One DER element at the start of `der`: all of it, and its contents. Nothing when it is cut
// short or its length takes more than four bytes, which no certificate here needs.
struct Element {
  std::string_view whole;
  std::string_view contents;
};

std::optional<Element> element(std::string_view der) {
  if (der.size() < 2) return std::nullopt;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(der[i]); };
  std::size_t length = byte(1);
  std::size_t head = 2;
  if (length & 0x80) {
    std::size_t count = length & 0x7f;
    if (count == 0 || count > 4 || der.size() < head + count) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | byte(head + i);
    head += count;
  }
  if (der.size() - head < length) return std::nullopt;
  return Element{der.substr(0, head + length), der.substr(head, length)};
}

// The subject of a certificate, found without reading the rest (its public key above all): in
// the signed part, after the optional version, the serial number, the signature algorithm, the
// issuer and the validity.
std::string_view subject_of(std::string_view certificate) {
  auto cert = element(certificate);
  auto signed_part = cert ? element(cert->contents) : std::nullopt;
  if (!signed_part) return {};
  std::string_view rest = signed_part->contents;
  int skipped = 4;
  if (!rest.empty() && static_cast<unsigned char>(rest[0]) == 0xA0) ++skipped;  // [0] version
  for (int i = 0; i < skipped; ++i) {
    auto e = element(rest);
    if (!e) return {};
    rest.remove_prefix(e->whole.size());
  }
  auto subject = element(rest);
  return subject ? subject->whole : std::string_view();
}

std::vector<Root> read_index() {
  std::vector<Root> roots;
  BIO* bio = BIO_new_mem_buf(kBuiltIn.data(), static_cast<int>(kBuiltIn.size()));
  char* type = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long length = 0;
  while (PEM_read_bio(bio, &type, &header, &data, &length)) {
    std::string_view kind(type);
    if (kind == PEM_STRING_X509 || kind == PEM_STRING_X509_OLD) {
      Root root;
      root.der.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
      root.subject = subject_of(root.der);
      if (!root.subject.empty()) roots.push_back(std::move(root));
    }
    OPENSSL_free(type);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
  BIO_free(bio);
  ERR_clear_error();  // the end of the text is reported as an error
  return roots;
}

std::mutex roots_lock;  // guards each root's name and added flag

std::vector<Root>& index() {
  static std::vector<Root> roots = read_index();
  return roots;
}

const X509_NAME* name_of(Root& root) {
  if (!root.name) {
    auto* p = reinterpret_cast<const unsigned char*>(root.subject.data());
    root.name.reset(d2i_X509_NAME(nullptr, &p, static_cast<long>(root.subject.size())));
  }
  return root.name.get();
}

void add(X509_STORE* store, Root& root) {
  root.added = true;
  auto* p = reinterpret_cast<const unsigned char*>(root.der.data());
  Certificate cert(d2i_X509(nullptr, &p, static_cast<long>(root.der.size())));
  if (cert) X509_STORE_add_cert(store, cert.get());
  ERR_clear_error();
}

// Puts the roots with this subject into the store. An issuer name is almost always written
// exactly as its root's subject is; only when none is found that way are the subjects compared
// as OpenSSL compares names (which ignores case and spacing).
void add_roots_named(X509_STORE* store, const X509_NAME* name) {
  const unsigned char* encoded = nullptr;
  std::size_t size = 0;
  if (!X509_NAME_get0_der(name, &encoded, &size)) return;
  std::string_view wanted(reinterpret_cast<const char*>(encoded), size);
  std::lock_guard lock(roots_lock);
  bool found = false;
  for (auto& root : index()) {
    if (root.subject != wanted) continue;
    found = true;
    if (!root.added) add(store, root);
  }
  if (found) return;
  for (auto& root : index()) {
    const X509_NAME* subject = name_of(root);
    if (!root.added && subject && X509_NAME_cmp(subject, name) == 0) add(store, root);
  }
}

int find_issuer(X509** issuer, X509_STORE_CTX* context, X509* cert) {
  add_roots_named(X509_STORE_CTX_get0_store(context), X509_get_issuer_name(cert));
  return X509_STORE_CTX_get1_issuer(issuer, context, cert);
}

}  // namespace

X509_STORE* store() {
  static X509_STORE* made = [] {
    X509_STORE* s = X509_STORE_new();
    X509_STORE_set_get_issuer(s, find_issuer);
    return s;
  }();
  return made;
}

void prepare() {
  store();
  index();
}

}  // namespace helper::roots
