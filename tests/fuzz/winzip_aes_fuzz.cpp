// libFuzzer target: the WinZip AES layer on any data (two first bytes
// choose the key strength, one of a few salts, the piece sizes and whether
// the code is right).  Decryption in pieces must give what AES-CTR over
// the whole gives, and the code must be accepted exactly when it is the
// data's HMAC-SHA1.  The keys are derived once per salt (PBKDF2 is slow on
// purpose), and the password check tried then.
#include "winzip_aes.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

const std::string kPassword = "password";

// The salt, verifier and key material for one strength and salt choice,
// straight from PBKDF2: worked out once, as PBKDF2 is slow by design.
struct Reference {
    std::vector<uint8_t> header; // salt and verifier
    std::vector<uint8_t> keys;   // AES key, HMAC key, verifier
};

const Reference& Keys(uint8_t strength, uint8_t choice)
{
    static std::map<std::pair<uint8_t, uint8_t>, Reference> cache;
    Reference& r = cache[{strength, choice}];
    if (r.keys.empty()) {
        const size_t salt = unz::WinZipAes::SaltSize(strength);
        r.header.assign(salt, uint8_t(0x5A ^ choice));
        r.header[0] = choice;
        r.keys.resize(4 * salt + 2);
        if (!unz::crypto::Pbkdf2Sha1(kPassword, r.header.data(), salt, 1000, r.keys.data(), r.keys.size()))
            __builtin_trap();
        r.header.insert(r.header.end(), r.keys.end() - 2, r.keys.end());
        // The password check, once per salt: it passes the right password
        // and refuses one whose verifier differs.
        std::vector<uint8_t> wrong = r.header;
        wrong.back() ^= 1;
        if (!unz::WinZipAes::Unlock(strength, kPassword, r.header.data()) ||
            unz::WinZipAes::Unlock(strength, kPassword, wrong.data()))
            __builtin_trap();
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t strength = uint8_t(1 + data[0] % 3), choice = data[1] & 3;
    const size_t step = 1 + (data[0] >> 2) % 32;
    const bool rightCode = data[0] & 0x80;
    data += 2, size -= 2;
    const Reference& ref = Keys(strength, choice);
    const size_t key = 2 * unz::WinZipAes::SaltSize(strength);

    // The key stream: AES over the little-endian block counter 1, 2, ...
    const std::vector<uint8_t> cipher(data, data + size);
    std::vector<uint8_t> plain(size + 16 - size % 16, 0);
    for (size_t b = 0; b < plain.size() / 16; ++b)
        for (size_t i = 0; i < 8; ++i)
            plain[16 * b + i] = uint8_t((b + 1) >> (8 * i));
    unz::crypto::AesBlocks aes;
    if (!aes.SetKey(ref.keys.data(), key) || !aes.Encrypt(plain.data(), plain.data(), plain.size()))
        __builtin_trap();
    for (size_t i = 0; i < size; ++i)
        plain[i] ^= cipher[i];
    uint8_t code[unz::crypto::HmacSha1::kSize];
    unz::crypto::HmacSha1 mac;
    if (!mac.SetKey(ref.keys.data() + key, key) || !mac.Update(cipher.data(), size) || !mac.Final(code))
        __builtin_trap();
    if (!rightCode)
        code[size % unz::WinZipAes::kCodeSize] ^= 1;

    auto layer = unz::WinZipAes::FromKeys(strength, ref.keys.data());
    if (!layer)
        __builtin_trap();
    std::vector<uint8_t> got = cipher;
    for (size_t at = 0; at < size; at += step)
        layer->Decrypt(got.data() + at, std::min(step, size - at));
    if (layer->Given() != size || !std::equal(got.begin(), got.end(), plain.begin()) ||
        layer->Authentic(code) != rightCode)
        __builtin_trap();
    return 0;
}
