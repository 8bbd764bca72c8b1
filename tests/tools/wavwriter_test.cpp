/*
 * Writes small WAV files through WavWriter, reads them back as raw bytes and checks the header
 * fields and samples at fixed offsets. Two layouts are covered: stereo with an 18-byte format
 * chunk, and eight channels with a 40-byte extensible one. A file is read after close has
 * succeeded, so the sizes in its header are the final ones. The last test covers a path that
 * cannot be created.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "RunTool.h"
#include "tools/render/WavWriter.h"

namespace {

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// memcpy allows offsets that are no multiple of four, such as 46. There is no bounds check: at + 4
// must not pass the end of d.
uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    uint32_t v;
    std::memcpy(&v, &d[at], 4);
    return v;
}
uint16_t le16(const std::vector<uint8_t>& d, size_t at) { return uint16_t(d[at] | d[at + 1] << 8); }

TEST(WavWriter, StereoIsPlainFloatWithFactAndData) {
    TempFolder dir("zarvo_wav");
    const auto path = dir.path() / "a.wav";
    WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path.string(), 2, 48000, error)) << error;
    const float left[3] = {0.5f, -0.5f, 1.0f}, right[3] = {0.25f, 0.0f, -1.0f};
    const float* channels[2] = {left, right};
    ASSERT_TRUE(writer.write(channels, 3));
    ASSERT_TRUE(writer.close(error)) << error;
    const auto d = readFile(path);
    // RIFF header 12, format chunk 8 + 18, fact chunk 8 + 4, data header 8, then 3 frames * 2
    // channels * 4 bytes = 24, which makes 82.
    ASSERT_EQ(d.size(), 12u + 26u + 12u + 8u + 24u);
    EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "RIFF");
    // The RIFF size leaves out its own tag and size field: 82 - 8 = 74.
    EXPECT_EQ(le32(d, 4), d.size() - 8);
    EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(d, 16), 18u);
    EXPECT_EQ(le16(d, 20), 3);  // IEEE float
    EXPECT_EQ(le16(d, 22), 2);
    EXPECT_EQ(le32(d, 24), 48000u);
    // Bytes per second are the rate times the 8 bytes of one stereo frame.
    EXPECT_EQ(le32(d, 28), 48000u * 8);
    EXPECT_EQ(le16(d, 32), 8);
    EXPECT_EQ(le16(d, 34), 32);
    EXPECT_EQ(std::string(d.begin() + 38, d.begin() + 42), "fact");
    // The fact chunk counts frames, so 3 and not the 6 single samples.
    EXPECT_EQ(le32(d, 46), 3u);
    EXPECT_EQ(std::string(d.begin() + 50, d.begin() + 54), "data");
    EXPECT_EQ(le32(d, 54), 24u);
    float samples[6];
    // The channels are interleaved: indices 0 and 1 are the first frame's left and right, 4 and 5
    // the third frame's.
    std::memcpy(samples, &d[58], sizeof(samples));
    EXPECT_EQ(samples[0], 0.5f);
    EXPECT_EQ(samples[1], 0.25f);
    EXPECT_EQ(samples[4], 1.0f);
    EXPECT_EQ(samples[5], -1.0f);
}

TEST(WavWriter, MoreThanTwoChannelsUseTheExtensibleFormat) {
    TempFolder dir("zarvo_wav8");
    const auto path = dir.path() / "b.wav";
    WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path.string(), 8, 44100, error));
    std::vector<float> data(8 * 5, 0.125f);
    std::vector<const float*> channels;
    // The 40 floats hold eight runs of 5, one per channel, so channel c starts at c * 5.
    for (int c = 0; c < 8; ++c) channels.push_back(&data[c * 5]);
    ASSERT_TRUE(writer.write(channels.data(), 5));
    ASSERT_TRUE(writer.close(error));
    const auto d = readFile(path);
    // 40 is the 18-byte format plus the 22-byte extension checked below.
    EXPECT_EQ(le32(d, 16), 40u);
    EXPECT_EQ(le16(d, 20), 0xFFFE);
    EXPECT_EQ(le16(d, 22), 8);
    EXPECT_EQ(le16(d, 36), 22);           // extension size
    EXPECT_EQ(le32(d, 44), 3u);           // sub-format: IEEE float
    // The format chunk ends at 12 + 8 + 40 = 60, and 12 more bytes, the size of a fact chunk,
    // precede the data tag.
    EXPECT_EQ(std::string(d.begin() + 72, d.begin() + 76), "data");
    EXPECT_EQ(le32(d, 76), 5u * 8 * 4);
    EXPECT_EQ(d.size(), 80u + 160u);
}

TEST(WavWriter, AnUnwritableFileIsRefused) {
    WavWriter writer;
    std::string error;
    EXPECT_FALSE(writer.open("/nonexistent/zarvo/out.wav", 2, 44100, error));
    EXPECT_NE(error.find("cannot create /nonexistent/zarvo/out.wav"), std::string::npos);
}

}  // namespace
