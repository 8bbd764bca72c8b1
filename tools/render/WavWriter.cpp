#include "tools/render/WavWriter.h"

#include <cerrno>
#include <cstring>

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
void putTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

WavWriter::~WavWriter() {
    if (m_file) std::fclose(m_file);
}

bool WavWriter::open(const std::string& path, int channels, int sampleRate, std::string& error) {
    if (channels < 1 || channels > 256 || sampleRate < 1) return error = "bad WAV format", false;
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) return error = "cannot create " + path + ": " + std::strerror(errno), false;
    m_channels = channels;
    m_sampleRate = sampleRate;
    m_frames = 0;
    m_failed = !writeHeader(0);
    if (m_failed) error = "cannot write " + path;
    return !m_failed;
}

bool WavWriter::writeHeader(uint64_t frames) {
    const bool extensible = m_channels > 2;
    const uint32_t dataBytes = static_cast<uint32_t>(frames * m_channels * 4);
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
    put16(h, static_cast<uint16_t>(m_channels));
    put32(h, static_cast<uint32_t>(m_sampleRate));
    put32(h, static_cast<uint32_t>(m_sampleRate * m_channels * 4));
    put16(h, static_cast<uint16_t>(m_channels * 4));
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
    return std::fseek(m_file, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), m_file) == h.size();
}

bool WavWriter::write(const float* const* channels, int frames) {
    if (!m_file || m_failed || frames <= 0) return !m_failed;
    if ((m_frames + frames) * m_channels * 4 > kMaxDataBytes) return m_failed = true, false;
    m_interleaved.resize(static_cast<size_t>(frames) * m_channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < m_channels; ++c) m_interleaved[static_cast<size_t>(i) * m_channels + c] = channels[c][i];
    if (std::fwrite(m_interleaved.data(), sizeof(float), m_interleaved.size(), m_file) != m_interleaved.size())
        return m_failed = true, false;
    m_frames += frames;
    return true;
}

bool WavWriter::close(std::string& error) {
    if (!m_file) return error = "no WAV file open", false;
    bool ok = !m_failed && writeHeader(m_frames);
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    if (!ok) error = m_failed ? "the WAV file would exceed 4 GB or could not be written" : "cannot finish the WAV file";
    return ok;
}
