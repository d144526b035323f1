// WinZip AES's primitives from Windows' CNG (bcrypt).
#include "winzip_aes_crypto.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>

namespace unz::crypto {

namespace {

struct ProviderClose {
    void operator()(BCRYPT_ALG_HANDLE h) const { BCryptCloseAlgorithmProvider(h, 0); }
};
struct KeyDestroy {
    void operator()(BCRYPT_KEY_HANDLE h) const { BCryptDestroyKey(h); }
};
struct HashDestroy {
    void operator()(BCRYPT_HASH_HANDLE h) const { BCryptDestroyHash(h); }
};

// CNG's handles are all plain pointers to void.
using Provider = std::unique_ptr<void, ProviderClose>;
using Key = std::unique_ptr<void, KeyDestroy>;
using Hash = std::unique_ptr<void, HashDestroy>;

// The most given to CNG at once where a length is split: a whole number of
// AES blocks that fits CNG's 32-bit sizes.
constexpr size_t kPiece = size_t(1) << 30;

// CNG takes sizes as ULONG, 32 bits on 64-bit Windows too.
bool FitsUlong(size_t n)
{
    return size_t(ULONG(n)) == n;
}

// CNG's input buffers are not declared const but are only read.
PUCHAR Input(const void* p)
{
    return static_cast<PUCHAR>(const_cast<void*>(p));
}

Provider Open(LPCWSTR algorithm, ULONG flags)
{
    BCRYPT_ALG_HANDLE h = nullptr;
    return Provider(BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, algorithm, nullptr, flags)) ? h : nullptr);
}

// SHA-1 keyed as HMAC: what PBKDF2 is built on, and the code itself.
Provider OpenHmacSha1()
{
    return Open(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
}

// AES on independent blocks: the chaining mode belongs to the provider,
// and every key made from it inherits it.
Provider OpenAesEcb()
{
    Provider aes = Open(BCRYPT_AES_ALGORITHM, 0);
    if (aes && !BCRYPT_SUCCESS(BCryptSetProperty(aes.get(), BCRYPT_CHAINING_MODE, Input(BCRYPT_CHAIN_MODE_ECB),
                                                 sizeof BCRYPT_CHAIN_MODE_ECB, 0)))
        aes.reset();
    return aes;
}

} // namespace

bool Pbkdf2Sha1(const std::string& password, const uint8_t* salt, size_t saltSize, unsigned iterations, uint8_t* out,
                size_t outSize)
{
    if (!FitsUlong(password.size()) || !FitsUlong(saltSize) || !FitsUlong(outSize) || !iterations)
        return false;
    // Opened per call: a call derives one entry's keys, and its thousand
    // rounds of HMAC outweigh opening the provider.
    const Provider prf = OpenHmacSha1();
    return prf &&
           BCRYPT_SUCCESS(BCryptDeriveKeyPBKDF2(prf.get(), Input(password.data()), ULONG(password.size()), Input(salt),
                                                ULONG(saltSize), iterations, out, ULONG(outSize), 0));
}

struct AesBlocks::State {
    Provider aes = OpenAesEcb();
    Key key;
};

AesBlocks::AesBlocks() : state_(std::make_unique<State>())
{
}
AesBlocks::~AesBlocks() = default;

bool AesBlocks::SetKey(const uint8_t* key, size_t size)
{
    // A key refused leaves none: the old one must not go on encrypting.
    state_->key.reset();
    if (!state_->aes || (size != 16 && size != 24 && size != 32))
        return false;
    // CNG allocates the key object itself when given none.
    BCRYPT_KEY_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(state_->aes.get(), &h, nullptr, 0, Input(key), ULONG(size), 0)))
        return false;
    state_->key.reset(h);
    return true;
}

bool AesBlocks::Encrypt(const uint8_t* in, uint8_t* out, size_t n)
{
    if (n % 16 || !state_->key)
        return false;
    while (n) {
        // CNG encrypts in place when input and output are the same.
        const ULONG piece = ULONG(std::min(n, kPiece));
        ULONG made = 0;
        if (!BCRYPT_SUCCESS(
                BCryptEncrypt(state_->key.get(), Input(in), piece, nullptr, nullptr, 0, out, piece, &made, 0)) ||
            made != piece)
            return false;
        in += piece, out += piece, n -= piece;
    }
    return true;
}

struct HmacSha1::State {
    Provider hmac = OpenHmacSha1();
    Hash hash;
};

HmacSha1::HmacSha1() : state_(std::make_unique<State>())
{
}
HmacSha1::~HmacSha1() = default;

bool HmacSha1::SetKey(const uint8_t* key, size_t size)
{
    state_->hash.reset();
    if (!state_->hmac || !FitsUlong(size))
        return false;
    // CNG keeps its own copy of the key, in a hash object it allocates.
    BCRYPT_HASH_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(state_->hmac.get(), &h, nullptr, 0, Input(key), ULONG(size), 0)))
        return false;
    state_->hash.reset(h);
    return true;
}

bool HmacSha1::Update(const uint8_t* data, size_t n)
{
    if (!state_->hash)
        return false;
    while (n) {
        const ULONG piece = ULONG(std::min(n, kPiece));
        if (!BCRYPT_SUCCESS(BCryptHashData(state_->hash.get(), Input(data), piece, 0)))
            return false;
        data += piece, n -= piece;
    }
    return true;
}

bool HmacSha1::Final(uint8_t* code)
{
    if (!state_->hash)
        return false;
    const bool ok = BCRYPT_SUCCESS(BCryptFinishHash(state_->hash.get(), code, ULONG(kSize), 0));
    // A finished hash object takes no more data: the next code starts
    // with SetKey.
    state_->hash.reset();
    return ok;
}

} // namespace unz::crypto
