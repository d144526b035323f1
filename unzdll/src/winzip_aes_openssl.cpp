// WinZip AES's primitives from OpenSSL's libcrypto.
#include "winzip_aes_crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <climits>

namespace unz::crypto {

namespace {

// unique_ptr skips the deleter for a null pointer, so a failed allocation frees nothing.
struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MacFree {
    void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
};
struct MacContextFree {
    void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};

} // namespace

bool Pbkdf2Sha1(const std::string& password, const uint8_t* salt, size_t saltSize, unsigned iterations, uint8_t* out,
                size_t outSize)
{
    // OpenSSL takes these as int; a larger value would change in the casts below.
    if (password.size() > INT_MAX || saltSize > INT_MAX || outSize > INT_MAX || iterations > INT_MAX)
        return false;
    return PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt, int(saltSize), int(iterations), EVP_sha1(),
                             int(outSize), out) == 1;
}

struct AesBlocks::State {
    // Null when allocation fails: the constructor does not report it, so SetKey and Encrypt test
    // for it.
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> context{EVP_CIPHER_CTX_new()};
};

AesBlocks::AesBlocks() : state_(std::make_unique<State>())
{
}
AesBlocks::~AesBlocks() = default;

bool AesBlocks::SetKey(const uint8_t* key, size_t size)
{
    // ECB because WinZipAes builds the counter blocks itself and only needs each one encrypted
    // alone. Any other key size leaves this null, and SetKey fails.
    const EVP_CIPHER* cipher = size == 16   ? EVP_aes_128_ecb()
                               : size == 24 ? EVP_aes_192_ecb()
                               : size == 32 ? EVP_aes_256_ecb()
                                            : nullptr;
    EVP_CIPHER_CTX* c = state_->context.get();
    return cipher && c && EVP_EncryptInit_ex(c, cipher, nullptr, key, nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(c, 0) == 1;
}

bool AesBlocks::Encrypt(const uint8_t* in, uint8_t* out, size_t n)
{
    if (n % 16 || !state_->context)
        return false;
    while (n) {
        // The length is an int, so long input goes in pieces of at most 2^30 bytes, a multiple of
        // 16: 2^30 + 32 bytes take two pieces, the second of 32.
        const int piece = int(std::min<size_t>(n, size_t(1) << 30));
        int made = 0;
        if (EVP_EncryptUpdate(state_->context.get(), out, &made, in, piece) != 1 || made != piece)
            return false;
        in += piece, out += piece, n -= size_t(piece);
    }
    return true;
}

struct HmacSha1::State {
    // mac must stay declared before context, which is built from it; a failed fetch leaves both
    // null, and the methods below return false.
    std::unique_ptr<EVP_MAC, MacFree> mac{EVP_MAC_fetch(nullptr, "HMAC", nullptr)};
    std::unique_ptr<EVP_MAC_CTX, MacContextFree> context{mac ? EVP_MAC_CTX_new(mac.get()) : nullptr};
};

HmacSha1::HmacSha1() : state_(std::make_unique<State>())
{
}
HmacSha1::~HmacSha1() = default;

bool HmacSha1::SetKey(const uint8_t* key, size_t size)
{
    if (!state_->context)
        return false;
    // The parameter wants a non-const char pointer, hence the array; length 0 makes OpenSSL
    // measure the string.
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    return EVP_MAC_init(state_->context.get(), key, size, params) == 1;
}

bool HmacSha1::Update(const uint8_t* data, size_t n)
{
    return state_->context && EVP_MAC_update(state_->context.get(), data, n) == 1;
}

bool HmacSha1::Final(uint8_t* code)
{
    // WinZipAes compares only the first 10 of these 20 bytes.
    size_t made = 0;
    return state_->context && EVP_MAC_final(state_->context.get(), code, &made, kSize) == 1 && made == kSize;
}

} // namespace unz::crypto
