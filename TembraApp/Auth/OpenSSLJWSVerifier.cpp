#include "TembraApp/Auth/OpenSSLJWSVerifier.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <optional>
#include <string>

#include "TembraCore/Encoding/Base64.h"

namespace TembraApp {

namespace openssl_jws_verifier_detail {

struct BignumFree {
    void operator()(BIGNUM* value) const { BN_free(value); }
};
struct ParamBuildFree {
    void operator()(OSSL_PARAM_BLD* value) const { OSSL_PARAM_BLD_free(value); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* value) const { OSSL_PARAM_free(value); }
};
struct KeyContextFree {
    void operator()(EVP_PKEY_CTX* value) const { EVP_PKEY_CTX_free(value); }
};
struct KeyFree {
    void operator()(EVP_PKEY* value) const { EVP_PKEY_free(value); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* value) const { EVP_MD_CTX_free(value); }
};

// Published keys are at most 16384 bits; anything longer is no key of ours.
constexpr std::size_t maxModulusBytes = 2048;
constexpr std::size_t maxExponentBytes = 64;

std::unique_ptr<BIGNUM, BignumFree> bignum(const std::string& bigEndian) {
    return std::unique_ptr<BIGNUM, BignumFree>(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(bigEndian.data()),
                  static_cast<int>(bigEndian.size()), nullptr));
}

std::unique_ptr<EVP_PKEY, KeyFree> rsaPublicKey(const std::string& modulus,
                                                const std::string& exponent) {
    const auto n = bignum(modulus);
    const auto e = bignum(exponent);
    std::unique_ptr<OSSL_PARAM_BLD, ParamBuildFree> builder(OSSL_PARAM_BLD_new());
    if (!n || !e || !builder ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return nullptr;
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(builder.get()));
    std::unique_ptr<EVP_PKEY_CTX, KeyContextFree> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1)
        return nullptr;
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return std::unique_ptr<EVP_PKEY, KeyFree>(key);
}

}  // namespace openssl_jws_verifier_detail

bool OpenSSLJWSVerifier::verify(std::string_view signingInput, std::string_view signature,
                                std::string_view modulus, std::string_view exponent) const {
    using namespace openssl_jws_verifier_detail;
    const std::optional<std::string> n = TembraCore::Base64URL::decode(modulus);
    const std::optional<std::string> e = TembraCore::Base64URL::decode(exponent);
    if (!n || !e || n->empty() || e->empty() || n->size() > maxModulusBytes ||
        e->size() > maxExponentBytes)
        return false;
    const auto key = rsaPublicKey(*n, *e);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context ||
        EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    const int verified = EVP_DigestVerify(
        context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
        reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size());
    return verified == 1;
}

}  // namespace TembraApp
