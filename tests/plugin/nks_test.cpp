// The answers to NKS hosts: the capability and the vendor-specific queries.
#include "ZarvoFixture.h"

#include <cstring>

namespace {

// The high 16 bits name the query family and the low 16 bits are free for the sub-code, so the two
// are joined with a bitwise or.
constexpr int32_t kNI = 0x4E490000;
constexpr int32_t kNi = 0x4E690000;
constexpr int32_t kni = 0x6E690000;

intptr_t ask(Zarvo* zarvo, int32_t index, intptr_t value, void* ptr) {
    return zarvo->dispatcher(effVendorSpecific, index, value, ptr, 0.0f);
}

TEST_F(ZarvoFixture, NksCapabilityComparesWithCase) {
    char exact[] = "NKSCallbacks";
    char lower[] = "nkscallbacks";
    EXPECT_EQ(zarvo->dispatcher(effCanDo, 0, 0, exact, 0.0f), 1);
    EXPECT_EQ(zarvo->dispatcher(effCanDo, 0, 0, lower, 0.0f), -1);
}

TEST_F(ZarvoFixture, NksDataQueries) {
    // Starts at -1 so that an answer of 0 proves that something was written. Without a pointer to
    // write to, the query is refused.
    int64_t word = -1;
    EXPECT_EQ(ask(zarvo, kNI | 12, 0, nullptr), 0);
    EXPECT_EQ(ask(zarvo, kNI | 12, 0, &word), 1);
    // Only the low half is compared, because this answer is four bytes long and the upper half of
    // word may keep its old bits.
    EXPECT_EQ(int32_t(word), 0);
    word = -1;
    EXPECT_EQ(ask(zarvo, kNI | 13, 0, &word), 1);
    EXPECT_EQ(int32_t(word), 0);
    uint8_t byte = 0;
    EXPECT_EQ(ask(zarvo, kNI | 28, 0, &byte), 1);
    EXPECT_EQ(byte, 1);
    word = 0;
    EXPECT_EQ(ask(zarvo, kNI | 32, 0, &word), 1);
    EXPECT_EQ(word, 1);
    // A sub-code that is not served returns 0.
    EXPECT_EQ(ask(zarvo, kNI | 14, 0, &word), 0);

    // 'Ni' describes each sub-code: {64-bit size, byte flag}.
    const struct {
        int32_t code;
        int64_t size;
        uint8_t flag;
    } described[] = {{12, 4, 0}, {13, 4, 1}, {28, 1, 0}, {32, 8, 1}};
    for (const auto& d : described) {
        // The answer fills nine bytes, eight for the size and one for the flag. The filler behind
        // them shows any write beyond that.
        uint8_t record[16];
        std::memset(record, 0xEE, sizeof record);
        EXPECT_EQ(ask(zarvo, kNi | d.code, 0, record), 1) << d.code;
        int64_t size = 0;
        std::memcpy(&size, record, sizeof size);
        EXPECT_EQ(size, d.size);
        EXPECT_EQ(record[8], d.flag);
        EXPECT_EQ(record[9], 0xEE) << "nothing written past the record";
        // Unlike the data queries, a description without a buffer still answers 1.
        EXPECT_EQ(ask(zarvo, kNi | d.code, 0, nullptr), 1);
    }

    // 'ni' confirms a size.
    EXPECT_EQ(ask(zarvo, kni | 13, 4, &word), 1);
    // The size has to match the one described: 13 is four bytes, so 8 is refused.
    EXPECT_EQ(ask(zarvo, kni | 13, 8, &word), 0);
    EXPECT_EQ(ask(zarvo, kni | 32, 8, &word), 1);
    EXPECT_EQ(ask(zarvo, kni | 32, 8, nullptr), 0);
    EXPECT_EQ(ask(zarvo, 0x12340000 | 12, 0, &word), 0) << "no NKS family";
}

TEST_F(ZarvoFixture, NksNotifiesOnlyHostsThatOfferTheCallbacks) {
    // The recording host answers no capability query: nothing is sent.
    host.clear();
    EXPECT_FALSE(zarvo->notifyHost(5, nullptr, 0));
    EXPECT_TRUE(host.callsOf(audioMasterVendorSpecific).empty());
    // One capability query is made, and since it goes unanswered the notification is dropped.
    EXPECT_EQ(host.callsOf(audioMasterCanDo).size(), 1u);
}

}  // namespace
