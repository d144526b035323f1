// libcrypto's functions WinZip AES calls (winzip_aes_openssl.cpp), opened
// at the first (on_demand.h): only an AES-encrypted entry needs them.
#include "on_demand.h"

#include <openssl/evp.h>
#include <openssl/params.h>

namespace {
// Constructing this only stores the file name's pointer, so loading UnzDll.so opens nothing here.
// All the functions below share this one object, and with it one handle: a context made by one of
// them is used and freed by the same copy of libcrypto.
unz::on_demand::Library crypto(UNZ_LIBRARY_CRYPTO);
} // namespace

// Each entry repeats the prototype in the OpenSSL header, then names the arguments again in the
// same order; swapping two of the same type there would still compile. Each looks up its own
// address once, at its own first call, so a name the library lacks stops the process only when
// that function is reached. The EVP_MAC functions came with OpenSSL 3.0, so an older libcrypto
// would fail there, after PBKDF2 had worked.
UNZ_ON_DEMAND(crypto, int, PKCS5_PBKDF2_HMAC,
              (const char* password, int passwordSize, const unsigned char* salt, int saltSize, int iterations,
               const EVP_MD* digest, int outSize, unsigned char* out),
              (password, passwordSize, salt, saltSize, iterations, digest, outSize, out))
UNZ_ON_DEMAND(crypto, const EVP_MD*, EVP_sha1, (void), ())
UNZ_ON_DEMAND(crypto, const EVP_CIPHER*, EVP_aes_128_ecb, (void), ())
UNZ_ON_DEMAND(crypto, const EVP_CIPHER*, EVP_aes_192_ecb, (void), ())
UNZ_ON_DEMAND(crypto, const EVP_CIPHER*, EVP_aes_256_ecb, (void), ())
UNZ_ON_DEMAND(crypto, EVP_CIPHER_CTX*, EVP_CIPHER_CTX_new, (void), ())
UNZ_ON_DEMAND(crypto, void, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX * c), (c))
UNZ_ON_DEMAND(crypto, int, EVP_EncryptInit_ex,
              (EVP_CIPHER_CTX * c, const EVP_CIPHER* cipher, ENGINE* engine, const unsigned char* key,
               const unsigned char* iv),
              (c, cipher, engine, key, iv))
UNZ_ON_DEMAND(crypto, int, EVP_CIPHER_CTX_set_padding, (EVP_CIPHER_CTX * c, int padding), (c, padding))
UNZ_ON_DEMAND(crypto, int, EVP_EncryptUpdate,
              (EVP_CIPHER_CTX * c, unsigned char* out, int* made, const unsigned char* in, int n),
              (c, out, made, in, n))
UNZ_ON_DEMAND(crypto, EVP_MAC*, EVP_MAC_fetch, (OSSL_LIB_CTX * library, const char* algorithm, const char* properties),
              (library, algorithm, properties))
UNZ_ON_DEMAND(crypto, void, EVP_MAC_free, (EVP_MAC * mac), (mac))
UNZ_ON_DEMAND(crypto, EVP_MAC_CTX*, EVP_MAC_CTX_new, (EVP_MAC * mac), (mac))
UNZ_ON_DEMAND(crypto, void, EVP_MAC_CTX_free, (EVP_MAC_CTX * c), (c))
UNZ_ON_DEMAND(crypto, int, EVP_MAC_init,
              (EVP_MAC_CTX * c, const unsigned char* key, size_t keySize, const OSSL_PARAM parameters[]),
              (c, key, keySize, parameters))
UNZ_ON_DEMAND(crypto, int, EVP_MAC_update, (EVP_MAC_CTX * c, const unsigned char* data, size_t n), (c, data, n))
UNZ_ON_DEMAND(crypto, int, EVP_MAC_final, (EVP_MAC_CTX * c, unsigned char* out, size_t* made, size_t room),
              (c, out, made, room))
UNZ_ON_DEMAND(crypto, OSSL_PARAM, OSSL_PARAM_construct_utf8_string, (const char* key, char* text, size_t size),
              (key, text, size))
UNZ_ON_DEMAND(crypto, OSSL_PARAM, OSSL_PARAM_construct_end, (void), ())
