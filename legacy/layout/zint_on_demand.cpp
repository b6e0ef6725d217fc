// zint is opened when a report first draws a barcode, not at every start of the program. These
// definitions stand for the three functions the barcode painter calls.

#include "platform/zuv_on_demand.h"

#include <zint.h>

namespace {

template<class F>
F zint(const char* name)
{
    return zuv::zuvOnDemand<F>(ZUV_ZINT_SONAME, name);
}

} // namespace

extern "C" {

// Null when the library cannot be opened: the painter then says the barcode was not formed.
zint_symbol* ZBarcode_Create()
{
    static const auto create = zint<zint_symbol* (*)()>("ZBarcode_Create");
    return create ? create() : nullptr;
}

void ZBarcode_Delete(zint_symbol* symbol)
{
    static const auto remove = zint<void (*)(zint_symbol*)>("ZBarcode_Delete");
    if (remove && symbol)
        remove(symbol);
}

int ZBarcode_Encode_and_Buffer_Vector(zint_symbol* symbol, const unsigned char* source, int length, int rotateAngle)
{
    static const auto encode
        = zint<int (*)(zint_symbol*, const unsigned char*, int, int)>("ZBarcode_Encode_and_Buffer_Vector");
    return encode ? encode(symbol, source, length, rotateAngle) : ZINT_ERROR_MEMORY;
}

} // extern "C"
