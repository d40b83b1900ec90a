/*
 * Talks to the desktop's Secret Service over a private D-Bus connection and fetches secrets that
 * travel encrypted. open connects, sends a fresh Diffie-Hellman public value with OpenSession, and
 * keeps the session path and the derived AES key in the Connection. search and secret_at need that
 * Connection; secret_at takes an item path such as search returns and decrypts the answer with the
 * key. Requests go through call, which waits no longer than the caller's Deadline allows, so
 * several steps can share one time budget. Failures carry a flag that is true while opening and
 * false afterwards.
 */
#include "common/secret_bus.hpp"

#include <dbus/dbus.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "common/freed.hpp"

namespace common::secret_bus {

namespace {

constexpr const char* kName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kService = "org.freedesktop.Secret.Service";
constexpr const char* kAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";
// The second Oakley group (RFC 2409), generator 2: the group this algorithm names.
constexpr const char* kPrime =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DDEF9519B3CD"
    "3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F"
    "24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";
constexpr std::size_t kPrimeBytes = 128;
constexpr std::size_t kKeyBytes = 16;
constexpr std::string_view kUnreadable = "the Secret Service sent an answer that can't be read";

using Message = Freed<DBusMessage, dbus_message_unref>;
using Pkey = Freed<EVP_PKEY, EVP_PKEY_free>;
using PkeyCtx = Freed<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using Bn = Freed<BIGNUM, BN_free>;

using Bytes = std::vector<unsigned char>;

secret_store::Failure unreadable(bool opening) { return {opening, std::string(kUnreadable)}; }

// A DH key of the group: ours (generated) or the peer's (from its public value).
Pkey group_key(const BIGNUM* public_value) {
  BIGNUM* p = nullptr;
  if (!BN_hex2bn(&p, kPrime)) return nullptr;
  Bn prime(p), generator(BN_new());
  if (!generator || !BN_set_word(generator.get(), 2)) return nullptr;
  Freed<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free> build(OSSL_PARAM_BLD_new());
  if (!build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_FFC_P, prime.get()) ||
      !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_FFC_G, generator.get()) ||
      (public_value && !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PUB_KEY, public_value)))
    return nullptr;
  Freed<OSSL_PARAM, OSSL_PARAM_free> params(OSSL_PARAM_BLD_to_param(build.get()));
  PkeyCtx context(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
  // With a public value the result is the peer's half, ready to use; without one only the group's
  // parameters are loaded, and they serve as the template for the key generation below.
  EVP_PKEY* made = nullptr;
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
      EVP_PKEY_fromdata(context.get(), &made, public_value ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEY_PARAMETERS,
                        params.get()) <= 0)
    return nullptr;
  Pkey key(made);
  if (public_value) return key;
  PkeyCtx generate(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  EVP_PKEY* ours = nullptr;
  if (!generate || EVP_PKEY_keygen_init(generate.get()) <= 0 || EVP_PKEY_keygen(generate.get(), &ours) <= 0) return nullptr;
  return Pkey(ours);
}

// The session's AES key: HKDF-SHA256 (no salt, no info) over the shared secret padded to the
// prime's length.
std::optional<std::array<unsigned char, kKeyBytes>> session_key(EVP_PKEY* ours, const Bytes& peer_public) {
  Bn peer_value(BN_bin2bn(peer_public.data(), static_cast<int>(peer_public.size()), nullptr));
  Pkey peer = peer_value ? group_key(peer_value.get()) : nullptr;
  PkeyCtx derive(EVP_PKEY_CTX_new(ours, nullptr));
  std::array<unsigned char, kPrimeBytes> shared{};
  std::size_t shared_size = shared.size();
  // Padding matters for about one exchange in 256: a shared secret whose top byte is zero would
  // otherwise come out a byte or more short of 128 and fail the size check.
  if (!peer || !derive || EVP_PKEY_derive_init(derive.get()) <= 0 || EVP_PKEY_CTX_set_dh_pad(derive.get(), 1) <= 0 ||
      EVP_PKEY_derive_set_peer(derive.get(), peer.get()) <= 0 ||
      EVP_PKEY_derive(derive.get(), shared.data(), &shared_size) <= 0 || shared_size != shared.size())
    return std::nullopt;
  // The raw secret isn't used as the key itself; HKDF condenses its 128 bytes to the 16 that
  // AES-128 takes. EVP_PKEY_derive is told the room there is and writes back what it made, hence
  // the size comparison.
  PkeyCtx hkdf(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  std::array<unsigned char, kKeyBytes> key{};
  std::size_t key_size = key.size();
  bool ok = hkdf && EVP_PKEY_derive_init(hkdf.get()) > 0 && EVP_PKEY_CTX_set_hkdf_md(hkdf.get(), EVP_sha256()) > 0 &&
            EVP_PKEY_CTX_set1_hkdf_key(hkdf.get(), shared.data(), static_cast<int>(shared.size())) > 0 &&
            EVP_PKEY_derive(hkdf.get(), key.data(), &key_size) > 0 && key_size == key.size();
  // Comes before the test of ok so that the shared secret is wiped whether HKDF worked or not.
  OPENSSL_cleanse(shared.data(), shared.size());
  if (!ok) return std::nullopt;
  return key;
}

std::optional<std::string> decrypt(const std::array<unsigned char, kKeyBytes>& key, const Bytes& iv, const Bytes& sealed) {
  // OpenSSL reads 16 bytes from the IV pointer without being told its length, so a shorter one
  // must be stopped here.
  if (iv.size() != 16) return std::nullopt;
  Freed<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free> cipher(EVP_CIPHER_CTX_new());
  // Leaves room for one block beyond the input, which EVP_DecryptUpdate may need. The last block
  // is held back until EVP_DecryptFinal_ex has checked its padding: a 5-byte secret arrives as 16
  // bytes, the update writes 0, the final step writes 5, and the 32-byte buffer is cut to 5. Wrong
  // padding, or a length that isn't a multiple of 16, fails in the final step.
  std::string plain(sealed.size() + 16, '\0');
  int written = 0, last = 0;
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  if (!cipher || EVP_DecryptInit_ex(cipher.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data()) <= 0 ||
      EVP_DecryptUpdate(cipher.get(), out, &written, sealed.data(), static_cast<int>(sealed.size())) <= 0 ||
      EVP_DecryptFinal_ex(cipher.get(), out + written, &last) <= 0)
    return std::nullopt;
  plain.resize(static_cast<std::size_t>(written + last));
  return plain;
}

void append_bytes(DBusMessageIter* into, const unsigned char* data, std::size_t size) {
  DBusMessageIter array;
  dbus_message_iter_open_container(into, DBUS_TYPE_ARRAY, "y", &array);
  dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &data, static_cast<int>(size));
  dbus_message_iter_close_container(into, &array);
}

std::optional<Bytes> read_bytes(DBusMessageIter* at) {
  // The types are checked before reading because libdbus treats reading the wrong type as a
  // programming error, and the answer comes from another process.
  if (dbus_message_iter_get_arg_type(at) != DBUS_TYPE_ARRAY || dbus_message_iter_get_element_type(at) != DBUS_TYPE_BYTE)
    return std::nullopt;
  DBusMessageIter array;
  dbus_message_iter_recurse(at, &array);
  const unsigned char* data = nullptr;
  int size = 0;
  dbus_message_iter_get_fixed_array(&array, &data, &size);
  return Bytes(data, data + size);
}

std::vector<std::string> read_paths(DBusMessageIter* at) {
  std::vector<std::string> paths;
  if (dbus_message_iter_get_arg_type(at) != DBUS_TYPE_ARRAY) return paths;
  DBusMessageIter array;
  dbus_message_iter_recurse(at, &array);
  for (; dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_OBJECT_PATH; dbus_message_iter_next(&array)) {
    const char* path = nullptr;
    dbus_message_iter_get_basic(&array, &path);
    paths.emplace_back(path);
  }
  return paths;
}

Message method(const char* name) { return Message(dbus_message_new_method_call(kName, kServicePath, kService, name)); }

}  // namespace

// connect sets bus, while session and key are filled only near the end of open, so ConnectionClose
// has to cope with a partly filled one.
struct Connection {
  DBusConnection* bus = nullptr;
  std::string session;  // its object path
  std::array<unsigned char, kKeyBytes> key{};
};

void ConnectionClose::operator()(Connection* connection) const {
  // bus is still null when no connection could be opened. A private connection must be closed
  // explicitly before its last reference goes; dropping the reference doesn't close it.
  if (connection->bus) {
    dbus_connection_close(connection->bus);
    dbus_connection_unref(connection->bus);
  }
  OPENSSL_cleanse(connection->key.data(), connection->key.size());
  delete connection;
}

std::string no_answer(std::chrono::milliseconds limit) {
  // Rounds to tenths of a second, and {:g} drops a needless ".0": 2000 ms reads as 2 and 2540 ms
  // as 2.5.
  return fmt::format("the keyring did not answer within {:g} seconds",
                     std::round(static_cast<double>(limit.count()) / 100.0) / 10.0);
}

// The budget is kept beside the end time because the timeout message names the whole budget, not
// what was left for the last call.
Deadline deadline_in(std::chrono::milliseconds budget) { return {budget, std::chrono::steady_clock::now() + budget}; }

std::chrono::milliseconds left(const Deadline& deadline) {
  // Rounded up so that a remaining 0.3 ms counts as 1 ms: zero then means the deadline has passed,
  // which is how call and connect read it. Past the deadline the difference is negative and is
  // raised to zero.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.end - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds::zero());
}

secret_store::Failure timed_out(bool opening, const Deadline& deadline) {
  return {opening, no_answer(deadline.budget)};
}

namespace {

secret_store::Failure failure(bool opening, DBusError& error) {
  // The text belongs to the DBusError, so it is copied before dbus_error_free releases it.
  std::string reason(error.message ? error.message : "unknown error");
  dbus_error_free(&error);
  return {opening, std::move(reason)};
}

// Sends a call and waits for its answer until the deadline.
std::expected<Message, secret_store::Failure> call(DBusConnection* bus, Message request, const Deadline& deadline,
                                                   bool opening) {
  // Callers skip filling in a message that couldn't be allocated and pass the null on; it is
  // reported here for all of them.
  if (!request) return std::unexpected(secret_store::Failure{opening, "out of memory"});
  auto limit = left(deadline);
  if (limit <= std::chrono::milliseconds::zero()) return std::unexpected(timed_out(opening, deadline));
  DBusError error;
  dbus_error_init(&error);
  // Blocks for the time left at most. An error answer from the other side also comes back as a
  // null reply with error filled in, so a reply returned from here is a normal one.
  Message reply(dbus_connection_send_with_reply_and_block(bus, request.get(), static_cast<int>(limit.count()), &error));
  if (reply) return reply;
  if (dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) || dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT)) {
    dbus_error_free(&error);
    return std::unexpected(timed_out(opening, deadline));
  }
  return std::unexpected(failure(opening, error));
}

// The session bus's address where libdbus would look: the environment, else the user's bus in
// the runtime folder, else one that has a bus started for the display.
std::string session_address() {
  if (const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS"); given && *given) return given;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::string path = std::string(runtime) + "/bus";
    struct stat st{};
    // Only a socket owned by this user is accepted; anything else falls through to autolaunch.
    if (::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid()) {
      // Characters outside a small set must be escaped in a D-Bus address; a space, for example,
      // becomes %20.
      Freed<char, dbus_free> escaped(dbus_address_escape_value(path.c_str()));
      if (escaped) return fmt::format("unix:path={}", escaped.get());
    }
  }
  return "autolaunch:";
}

// Connects to the session bus and says hello, all by the deadline. libdbus's own blocking waits
// (those of dbus_bus_get and of a call) have no end while the bus has not answered the
// authentication, so that part is driven here a step at a time.
std::expected<void, secret_store::Failure> connect(Connection& connection, const Deadline& deadline) {
  DBusError error;
  dbus_error_init(&error);
  // A private connection can be closed without disturbing other users of libdbus in the process,
  // but nothing registers it with the bus, hence the explicit Hello below, which has to be the
  // first call.
  connection.bus = dbus_connection_open_private(session_address().c_str(), &error);
  if (!connection.bus) return std::unexpected(failure(true, error));
  // A bus that goes away is a failed lookup, never the end of the program.
  dbus_connection_set_exit_on_disconnect(connection.bus, FALSE);
  // Ends in one of three ways: authenticated, disconnected or out of time. The limit is worked out
  // anew each round, so many small steps can't add up to more than the deadline.
  while (!dbus_connection_get_is_authenticated(connection.bus) && dbus_connection_get_is_connected(connection.bus)) {
    auto limit = left(deadline);
    if (limit <= std::chrono::milliseconds::zero()) return std::unexpected(timed_out(true, deadline));
    dbus_connection_read_write(connection.bus, static_cast<int>(limit.count()));
  }
  // A refused authentication has closed the connection: the hello fails with libdbus's words.
  auto hello = call(connection.bus,
                    Message(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello")),
                    deadline, true);
  if (!hello) return std::unexpected(hello.error());
  return {};
}

}  // namespace

std::expected<ConnectionPtr, secret_store::Failure> open(const Deadline& deadline) {
  ConnectionPtr connection(new Connection);
  if (auto connected = connect(*connection, deadline); !connected) return std::unexpected(connected.error());

  // A fresh key pair for each connection; the private half is needed again in session_key once the
  // service's public value has arrived, and is freed when open returns.
  Pkey ours = group_key(nullptr);
  BIGNUM* value = nullptr;
  if (!ours || !EVP_PKEY_get_bn_param(ours.get(), OSSL_PKEY_PARAM_PUB_KEY, &value))
    return std::unexpected(secret_store::Failure{true, "couldn't make a session key"});
  Bn public_value(value);
  Bytes mine(static_cast<std::size_t>(BN_num_bytes(public_value.get())));
  BN_bn2bin(public_value.get(), mine.data());

  Message request = method("OpenSession");
  if (request) {
    DBusMessageIter args, variant;
    dbus_message_iter_init_append(request.get(), &args);
    const char* algorithm = kAlgorithm;
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &algorithm);
    dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "ay", &variant);
    append_bytes(&variant, mine.data(), mine.size());
    dbus_message_iter_close_container(&args, &variant);
  }
  auto reply = call(connection->bus, std::move(request), deadline, true);
  if (!reply) return std::unexpected(reply.error());
  DBusMessageIter args, variant;
  // The answer is a variant with the service's public value, then the session's object path; each
  // type is tested before its value is read.
  if (!dbus_message_iter_init(reply->get(), &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT)
    return std::unexpected(unreadable(true));
  dbus_message_iter_recurse(&args, &variant);
  auto theirs = read_bytes(&variant);
  if (!theirs || !dbus_message_iter_next(&args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_OBJECT_PATH)
    return std::unexpected(unreadable(true));
  const char* session = nullptr;
  dbus_message_iter_get_basic(&args, &session);
  // Copied because the pointer is only good while reply lives.
  connection->session = session;
  auto key = session_key(ours.get(), *theirs);
  if (!key) return std::unexpected(secret_store::Failure{true, "couldn't agree on a session key"});
  connection->key = *key;
  return connection;
}

std::expected<Paths, secret_store::Failure> search(Connection& connection, const Attributes& attributes,
                                                   const Deadline& deadline) {
  Message request = method("SearchItems");
  if (request) {
    DBusMessageIter args, dict;
    dbus_message_iter_init_append(request.get(), &args);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{ss}", &dict);
    for (const auto& [name, value] : attributes) {
      DBusMessageIter entry;
      const char* n = name.c_str();
      const char* v = value.c_str();
      dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
      dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &n);
      dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &v);
      dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(&args, &dict);
  }
  auto reply = call(connection.bus, std::move(request), deadline, false);
  if (!reply) return std::unexpected(reply.error());
  DBusMessageIter args;
  if (!dbus_message_iter_init(reply->get(), &args)) return std::unexpected(unreadable(false));
  // The answer holds two arrays, unlocked items first, then locked ones. Only the first unlocked
  // path is handed on, while count covers both: 0 unlocked and 2 locked give a count of 2 and no
  // path, so a caller can tell locked matches from no match.
  auto unlocked = read_paths(&args);
  dbus_message_iter_next(&args);
  auto locked = read_paths(&args);
  Paths paths;
  if (!unlocked.empty()) paths.unlocked = unlocked.front();
  paths.count = unlocked.size() + locked.size();
  return paths;
}

std::expected<std::optional<std::string>, secret_store::Failure> secret_at(Connection& connection,
                                                                         const std::string& path,
                                                                         const Deadline& deadline) {
  // GetSecrets takes a list of items, here just one, and the session whose key the service
  // encrypts with.
  Message request = method("GetSecrets");
  if (request) {
    DBusMessageIter args, items;
    dbus_message_iter_init_append(request.get(), &args);
    const char* item = path.c_str();
    const char* session = connection.session.c_str();
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "o", &items);
    dbus_message_iter_append_basic(&items, DBUS_TYPE_OBJECT_PATH, &item);
    dbus_message_iter_close_container(&args, &items);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_OBJECT_PATH, &session);
  }
  auto reply = call(connection.bus, std::move(request), deadline, false);
  if (!reply) return std::unexpected(reply.error());
  // a{o(oayays)}: the item, then (session, parameters = the IV, value, content type).
  DBusMessageIter args, dict, entry, secret;
  if (!dbus_message_iter_init(reply->get(), &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY)
    return std::unexpected(unreadable(false));
  dbus_message_iter_recurse(&args, &dict);
  // An empty dictionary means the service gave no secret for the item; that is an empty optional,
  // not a failure.
  if (dbus_message_iter_get_arg_type(&dict) != DBUS_TYPE_DICT_ENTRY) return std::optional<std::string>();
  dbus_message_iter_recurse(&dict, &entry);
  if (!dbus_message_iter_next(&entry) || dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRUCT)
    return std::unexpected(unreadable(false));
  dbus_message_iter_recurse(&entry, &secret);
  dbus_message_iter_next(&secret);  // the session
  auto iv = read_bytes(&secret);
  dbus_message_iter_next(&secret);
  auto sealed = read_bytes(&secret);
  if (!iv || !sealed) return std::unexpected(unreadable(false));
  auto plain = decrypt(connection.key, *iv, *sealed);
  if (!plain) return std::unexpected(secret_store::Failure{false, "couldn't decrypt the secret"});
  return std::optional<std::string>(std::move(*plain));
}

}  // namespace common::secret_bus
