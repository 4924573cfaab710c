// An Ed25519 key pair made for one test, signing as the vendor signs its documents.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/shared/signature.h"

namespace vl::test {

class SigningKey {
 public:
  SigningKey() {
    EVP_PKEY* made = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    &EVP_PKEY_CTX_free);
    if (ctx && EVP_PKEY_keygen_init(ctx.get()) == 1) EVP_PKEY_keygen(ctx.get(), &made);
    key_.reset(made);
  }

  // The public key as standard base64 (44 characters).
  std::string public_base64() const {
    unsigned char raw[32];
    std::size_t size = sizeof raw;
    if (!key_ || EVP_PKEY_get_raw_public_key(key_.get(), raw, &size) != 1) return {};
    return encode_base64(std::string_view(reinterpret_cast<const char*>(raw), size));
  }

  // The signature of `message` as standard base64 (88 characters).
  std::string sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char signature[64];
    std::size_t size = sizeof signature;
    if (!key_ || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &size, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1)
      return {};
    return encode_base64(std::string_view(reinterpret_cast<const char*>(signature), size));
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
};

}  // namespace vl::test
