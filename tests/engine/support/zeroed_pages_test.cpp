// Memory on zeroed pages: populating it brings the pages in without changing what they hold.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include "ResidentPages.h"
#include "engine/support/ZeroedPages.h"

namespace {

// How many of the pages under [data, data + count) are in memory.
int residentPages(const float* data, std::size_t count) {
    return ::residentPages(static_cast<const void*>(data), count * sizeof(float));
}

TEST(ZeroedPages, PopulatingBringsThePagesInAndKeepsTheirContents) {
    const std::size_t perPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) / sizeof(float);
    ZeroedFloats floats(8 * perPage);
    ASSERT_EQ(residentPages(floats.data(), 8 * perPage), 0) << "fresh pages stay out until written";
    floats.data()[perPage + 3] = 7.0f;
    floats.populate(4 * perPage);
#ifdef MADV_POPULATE_WRITE
    if (residentPages(floats.data(), 8 * perPage) == 1) GTEST_SKIP() << "the system does not populate pages";
    EXPECT_EQ(residentPages(floats.data(), 4 * perPage), 4);
#endif
    EXPECT_EQ(residentPages(floats.data() + 4 * perPage, 4 * perPage), 0) << "only as far as asked";
    for (std::size_t i = 0; i < 8 * perPage; ++i) ASSERT_EQ(floats.data()[i], i == perPage + 3 ? 7.0f : 0.0f) << i;
}

}  // namespace
