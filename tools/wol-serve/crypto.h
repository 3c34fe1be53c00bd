// What wol-serve asks of cryptography, from the platform's own library and
// never from code of ours: SHA-256, random bytes, and a comparison whose
// time does not depend on where two digests differ. OpenSSL's libcrypto on
// Linux, CNG (bcrypt) on Windows; one file per platform: crypto_posix.cpp,
// crypto_win32.cpp.
#ifndef WOL_SERVE_CRYPTO_H
#define WOL_SERVE_CRYPTO_H

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace wol::serve {

using Digest = std::array<unsigned char, 32>;

// The SHA-256 digest of `bytes`; nothing when the library failed.
std::optional<Digest> sha256(std::string_view bytes);

// Fills `out` with `size` bytes from the system's cryptographic random
// generator; false when it failed.
bool random_bytes(unsigned char *out, std::size_t size);

// Whether `a` and `b` are the same, in a time that does not depend on their
// contents.
bool same_digest(const Digest &a, const Digest &b);

} // namespace wol::serve

#endif
