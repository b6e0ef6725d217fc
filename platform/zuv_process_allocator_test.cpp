// Every program of the tree allocates through mimalloc: the C library's malloc and C++'s new alike,
// for our code and for every library the process loads.

#include "testing/zuv_test_support.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>
#include <mimalloc.h>

#include <cstdlib>
#include <memory>
#include <string>

TEST(ProcessAllocator, MallocNewAndQtTakeTheirMemoryFromMimalloc)
{
    void* plain = std::malloc(48);
    const auto object = std::make_unique<std::string>(200, 'x');
    // A growing Qt text takes its block through the C library's realloc.
    QByteArray text;
    for (int i = 0; i < 1000; ++i)
        text.append("0123456789");
    EXPECT_TRUE(mi_is_in_heap_region(plain));
    EXPECT_TRUE(mi_is_in_heap_region(object->data()));
    EXPECT_TRUE(mi_is_in_heap_region(text.constData()));
    std::free(plain);
}

TEST(ProcessAllocator, TheProgramsNeedItAheadOfTheCLibrary)
{
    const QString build = zuv::test::buildDir();
    for (const char* program : {"host/zuv_web", "appserver/zuv_server"}) {
        SCOPED_TRACE(program);
        const QByteArray needed = zuv::test::elfDynamicSection(build + QLatin1Char('/') + QLatin1String(program));
        const qsizetype allocator = needed.indexOf("[libmimalloc.so");
        const qsizetype cLibrary = needed.indexOf("[libc.so");
        ASSERT_GE(allocator, 0) << needed.constData();
        ASSERT_GE(cLibrary, 0) << needed.constData();
        EXPECT_LT(allocator, cLibrary);
    }
}
