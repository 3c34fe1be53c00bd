#include "crypto.h"

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <climits>

namespace wol::serve {
namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

// An algorithm provider, closed when it goes.
class Provider {
public:
  explicit Provider(const wchar_t *algorithm) {
    if (!succeeded(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, 0))) {
      handle_ = nullptr;
    }
  }
  ~Provider() {
    if (handle_ != nullptr) {
      (void)BCryptCloseAlgorithmProvider(handle_, 0);
    }
  }
  Provider(const Provider &) = delete;
  Provider &operator=(const Provider &) = delete;
  Provider(Provider &&) = delete;
  Provider &operator=(Provider &&) = delete;
  [[nodiscard]] BCRYPT_ALG_HANDLE get() const { return handle_; }

private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

} // namespace

std::optional<Digest> sha256(std::string_view bytes) {
  const Provider provider(BCRYPT_SHA256_ALGORITHM);
  if (provider.get() == nullptr || bytes.size() > ULONG_MAX) {
    return std::nullopt;
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!succeeded(BCryptCreateHash(provider.get(), &hash, nullptr, 0, nullptr, 0, 0))) {
    return std::nullopt;
  }
  Digest digest{};
  // CNG takes the input as a non-const pointer; it only reads it.
  auto *input = reinterpret_cast<unsigned char *>(const_cast<char *>(bytes.data()));
  const bool done = succeeded(BCryptHashData(hash, input, static_cast<ULONG>(bytes.size()), 0)) &&
                    succeeded(BCryptFinishHash(hash, digest.data(), digest.size(), 0));
  (void)BCryptDestroyHash(hash);
  if (!done) {
    return std::nullopt;
  }
  return digest;
}

bool random_bytes(unsigned char *out, std::size_t size) {
  return size <= ULONG_MAX && succeeded(BCryptGenRandom(nullptr, out, static_cast<ULONG>(size),
                                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

// Windows has no such comparison of its own: every byte is looked at, and
// the differences are gathered without a branch.
bool same_digest(const Digest &a, const Digest &b) {
  volatile unsigned char differences = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    differences = static_cast<unsigned char>(differences | (a[i] ^ b[i]));
  }
  return differences == 0;
}

} // namespace wol::serve
