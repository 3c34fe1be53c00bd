/*
 * crypto.h's three functions, each one call into OpenSSL's libcrypto.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

namespace wol::serve {

std::optional<Digest> sha256(std::string_view bytes) {
  Digest digest{};
  unsigned int size = 0;
  // A return other than 1, or a length other than 32, gives nothing.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

bool random_bytes(unsigned char *out, std::size_t size) {
  // Sizes above INT_MAX fail rather than being cut to fit RAND_bytes's int.
  return size <= INT_MAX && RAND_bytes(out, static_cast<int>(size)) == 1;
}

bool same_digest(const Digest &a, const Digest &b) {
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace wol::serve
