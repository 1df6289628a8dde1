// The ciphers, loaded on first use: the program links this file instead of
// libnettle (the DES of the QR links) and libsodium (the administrator's
// password hash), which a start does not need. Each function the program
// calls is defined here with the library's own prototype and forwards to
// the library; the report driver's own calls of the DES come here too.
#include "ondemandlibrary.h"

#include <nettle/des.h>
#include <sodium.h>

namespace {

constexpr char kNettle[] = "libnettle.so.8";
using Nettle = tallyon::ondemand::Library<kNettle>;
constexpr char kSodium[] = "libsodium.so.23";
using Sodium = tallyon::ondemand::Library<kSodium>;

} // namespace

TALLYON_ONDEMAND_FORWARD(Nettle, int, nettle_des_set_key, (struct des_ctx * ctx, const uint8_t *key), (ctx, key))
TALLYON_ONDEMAND_FORWARD(Nettle, void, nettle_des_encrypt,
                         (const struct des_ctx *ctx, size_t length, uint8_t *dst, const uint8_t *src),
                         (ctx, length, dst, src))

// Without the library the password hash cannot start, which its caller
// reports; the other two are reached only after it started.
extern "C" int sodium_init(void)
{
    static const auto fn = Sodium::optional<decltype(&sodium_init)>("sodium_init");
    return fn ? fn() : -1;
}

TALLYON_ONDEMAND_FORWARD(Sodium, int, crypto_pwhash_str,
                         (char out[crypto_pwhash_STRBYTES], const char *const passwd, unsigned long long passwdlen,
                          unsigned long long opslimit, size_t memlimit),
                         (out, passwd, passwdlen, opslimit, memlimit))
TALLYON_ONDEMAND_FORWARD(Sodium, int, crypto_pwhash_str_verify,
                         (const char *str, const char *const passwd, unsigned long long passwdlen),
                         (str, passwd, passwdlen))
