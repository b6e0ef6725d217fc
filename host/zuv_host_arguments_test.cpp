/*
 * Checks hostArguments with literal argument vectors: the program path is dropped, order is kept,
 * and an undecodable argument still holds its place as an empty text.
 */
#include "host/zuv_host_arguments.h"

#include <gtest/gtest.h>
#include <vector>

using zuv::host::hostArguments;

namespace {

QStringList run(std::vector<const char*> argv)
{
    return hostArguments(int(argv.size()), const_cast<char**>(argv.data()));
}

} // namespace

TEST(HostArguments, ChildWindowArgumentsArriveInOrderWithoutTheProgram)
{
    EXPECT_EQ(run({"/opt/zuv/zuv_web", "--zuv-child-window", "51234", "tok"}),
              QStringList({"--zuv-child-window", "51234", "tok"}));
}

TEST(HostArguments, InvalidTextBecomesEmptyAndLeavesItsNeighbours)
{
    // FF never occurs in UTF-8, and ED A0 80 would encode a surrogate.
    EXPECT_EQ(run({"zuv_web", "prvi", "\xff\xfe", "Šifarnik", "\xed\xa0\x80"}),
              QStringList({"prvi", "", "Šifarnik", ""}));
}

TEST(HostArguments, NoArgumentsGiveAnEmptyList)
{
    EXPECT_TRUE(run({"zuv_web"}).isEmpty());
}
