/*
 * Streams blocks of float samples into a WAV file whose length is unknown until the end. open()
 * writes a header for zero frames, write() interleaves blocks behind it and counts them in
 * frames_, and close() seeks back to write the header again with the final count. The second
 * header covers the first exactly, because its length depends on channels_ alone. A failed write
 * sets failed_, which makes later writes and close() report failure too.
 */
#include "tools/render/WavWriter.h"

#include <cerrno>
#include <cstring>

#include "framework/files/NativeFile.h"

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
void putTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
}

bool WavWriter::open(const std::string& path, int channels, int sampleRate, std::string& error) {
    if (channels < 1 || channels > 256 || sampleRate < 1) return error = "bad WAV format", false;
    file_ = nativefile::openStream(path, "wb");
    if (!file_) return error = "cannot create " + path + ": " + std::strerror(errno), false;
    channels_ = channels;
    sampleRate_ = sampleRate;
    frames_ = 0;
    failed_ = !writeHeader(0);
    if (failed_) error = "cannot write " + path;
    return !failed_;
}

// The header takes 58 bytes for one or two channels and 80 above. With 2 channels and 100 frames,
// dataBytes is 800 and riffSize is 58 - 8 + 800 = 850. The file position ends right behind the
// header, where the samples start.
bool WavWriter::writeHeader(uint64_t frames) {
    const bool extensible = channels_ > 2;
    const uint32_t dataBytes = static_cast<uint32_t>(frames * channels_ * 4);
    std::vector<uint8_t> h;
    // The whole header at once (at most 80 bytes): growing it piecemeal makes GCC's MinGW build
    // at -O3 report a false overflow (-Wstringop-overflow).
    h.reserve(80);
    putTag(h, "RIFF");
    put32(h, 0);  // patched below
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    put32(h, extensible ? 40 : 18);
    put16(h, extensible ? 0xFFFE : 3);  // IEEE float
    put16(h, static_cast<uint16_t>(channels_));
    put32(h, static_cast<uint32_t>(sampleRate_));
    put32(h, static_cast<uint32_t>(sampleRate_ * channels_ * 4));
    put16(h, static_cast<uint16_t>(channels_ * 4));
    put16(h, 32);
    if (extensible) {
        put16(h, 22);
        put16(h, 32);
        put32(h, 0);  // no speaker positions: the outputs are the plug-in's parts
        // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
        put32(h, 0x00000003);
        put16(h, 0x0000);
        put16(h, 0x0010);
        h.insert(h.end(), {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    } else {
        put16(h, 0);
    }
    putTag(h, "fact");
    put32(h, 4);
    put32(h, static_cast<uint32_t>(frames));
    putTag(h, "data");
    put32(h, dataBytes);
    const uint32_t riffSize = static_cast<uint32_t>(h.size() - 8 + dataBytes);
    std::memcpy(&h[4], &riffSize, 4);  // little-endian host
    return std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), file_) == h.size();
}

bool WavWriter::write(const float* const* channels, int frames) {
    if (!file_ || failed_ || frames <= 0) return !failed_;
    // Tested before the block is written and in 64 bits, as frames_ is a uint64_t. The gap between
    // kMaxDataBytes and 2^32 leaves room for the header bytes that riffSize adds.
    if ((frames_ + frames) * channels_ * 4 > kMaxDataBytes) return failed_ = true, false;
    interleaved_.resize(static_cast<size_t>(frames) * channels_);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels_; ++c) interleaved_[static_cast<size_t>(i) * channels_ + c] = channels[c][i];
    if (std::fwrite(interleaved_.data(), sizeof(float), interleaved_.size(), file_) != interleaved_.size())
        return failed_ = true, false;
    frames_ += frames;
    return true;
}

bool WavWriter::close(std::string& error) {
    if (!file_) return error = "no WAV file open", false;
    bool ok = !failed_ && writeHeader(frames_);
    // fclose stands first in the expression so that the stream is closed even when the header
    // failed. It also flushes, so a full disk may show only here.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) error = failed_ ? "the WAV file would exceed 4 GB or could not be written" : "cannot finish the WAV file";
    return ok;
}
