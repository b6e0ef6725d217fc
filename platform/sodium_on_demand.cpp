// libsodium is opened when the program first checks a signature, hashes or draws random bytes, not
// at every start. These definitions stand for the functions the program calls. Where libsodium has
// a failure value the caller checks, a missing library gives it; where it has none (random bytes,
// a digest), the program stops with the library's name rather than go on with unfilled bytes, as
// the loader stopped it at start when the library was linked.

#include "platform/zuv_on_demand.h"

#include <QtGlobal>

#include <sodium.h>

namespace {

template<class F>
F sodium(const char* name)
{
    return zuv::zuvOnDemand<F>(ZUV_SODIUM_SONAME, name);
}

template<class F>
F required(const char* name)
{
    const F function = sodium<F>(name);
    if (function == nullptr)
        qFatal("%s: %s cannot be opened", name, ZUV_SODIUM_SONAME);
    return function;
}

} // namespace

extern "C" {

int sodium_init()
{
    static const auto init = sodium<int (*)()>("sodium_init");
    return init ? init() : -1;
}

int crypto_sign_verify_detached(const unsigned char* sig, const unsigned char* m, unsigned long long mlen,
                                const unsigned char* pk)
{
    static const auto verify = sodium<int (*)(const unsigned char*, const unsigned char*, unsigned long long,
                                              const unsigned char*)>("crypto_sign_verify_detached");
    return verify ? verify(sig, m, mlen, pk) : -1;
}

int sodium_memcmp(const void* const b1, const void* const b2, size_t len)
{
    static const auto compare = sodium<int (*)(const void*, const void*, size_t)>("sodium_memcmp");
    return compare ? compare(b1, b2, len) : -1;
}

void randombytes_buf(void* const buf, const size_t size)
{
    static const auto random = required<void (*)(void*, size_t)>("randombytes_buf");
    random(buf, size);
}

int crypto_hash_sha256(unsigned char* out, const unsigned char* in, unsigned long long inlen)
{
    static const auto hash = required<int (*)(unsigned char*, const unsigned char*, unsigned long long)>("crypto_hash_sha256");
    return hash(out, in, inlen);
}

char* sodium_bin2hex(char* const hex, const size_t hex_maxlen, const unsigned char* const bin, const size_t bin_len)
{
    static const auto toHex = required<char* (*)(char*, size_t, const unsigned char*, size_t)>("sodium_bin2hex");
    return toHex(hex, hex_maxlen, bin, bin_len);
}

} // extern "C"
