#pragma once

// The native context's tests share one fixture: a runtime and the context over it, with the
// runtime's call state that a compiled program must leave as it found it.

#include "vat/engine/pdv_native_context.h"

#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_test_util.h"
#include "vat/engine/pdv_test_util.h"

#include <gtest/gtest.h>

namespace zuv::pdv_context_test {

using pdv_test::s;
using test::attempt;
using test::n;
using test::show;

inline ZuvValue array(ZuvList items)
{
    return ZuvValue(zuvNewArray(std::move(items)));
}

struct NativeContextTest : ::testing::Test
{
    ZuvRuntime rt;
    PdvNativeContext ctx{rt};

    // The runtime's own call state, which a compiled program must leave as it found it.
    struct CallState
    {
        size_t stack;
        size_t frames;
        int compiled;
        bool operator==(const CallState&) const = default;
    };
    CallState state() const { return {rt.callStack.size(), rt.context().frames().size(), rt.compiledDepth}; }
};

} // namespace zuv::pdv_context_test
