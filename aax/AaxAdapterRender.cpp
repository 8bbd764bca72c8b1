// Rendering one AAX block through the hosted plug-in: transport to VstTimeInfo, MIDI packets to
// VstMidiEvents, then processReplacing on the host's buffers, in sub-blocks no longer than the
// block size the plug-in was started with.
#include <cstring>

#include "aax/AaxAdapterParameters.h"
#include "aax/AaxTimeInfo.h"

namespace {

// A packet that a VstMidiEvent can carry: a status byte, and no system-exclusive data.
bool deliverable(const AAX_CMidiPacket& packet) {
    const uint8_t status = packet.mData[0];
    return packet.mLength > 0 && status >= 0x80 && status != 0xF0 && status != 0xF7;
}

// The sample of the host block a deliverable packet plays at; a time stamp past the block still
// plays, at its last sample.
int32_t stampOf(const AAX_CMidiPacket& packet, int32_t blockFrames) {
    const uint32_t last = uint32_t(blockFrames - 1);
    return int32_t(packet.mTimestamp < last ? packet.mTimestamp : last);
}

void writeEvent(VstMidiEvent& event, const AAX_CMidiPacket& packet, int32_t deltaFrames) {
    std::memset(&event, 0, sizeof(event));
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = deltaFrames;
    const uint32_t bytes = packet.mLength < 4 ? packet.mLength : 4;
    for (uint32_t b = 0; b < bytes; ++b) event.midiData[b] = char(packet.mData[b]);
}

}  // namespace

AAX_Result AaxAdapter_Parameters::RenderAudio(AAX_SInstrumentRenderInfo* info) {
    if (!info) return AAX_SUCCESS;
    double tempo = 0.0;
    bool playing = false;
    int64_t position = 0;
    if (AAX_ITransport* transport = info->mTransportNode ? info->mTransportNode->GetTransport() : nullptr) {
        transport->GetCurrentTempo(&tempo);
        transport->IsTransportPlaying(&playing);
        transport->GetCurrentNativeSampleLocation(&position);
    }
    const int32_t frames = info->mNumSamples ? *info->mNumSamples : 0;
    if (!plugin_ || frames <= 0 || !info->mAudioOutputs) return AAX_SUCCESS;
    const AAX_CMidiStream* midi = nullptr;
    if (info->mInputNode && plugin_->wantsMidi()) midi = info->mInputNode->GetNodeBuffer();

    // The plug-in's buffers hold kHostedBlockSize samples: longer host blocks are split, and a
    // sub-block is cut short where more events are due than one list carries.
    HeldEvents held;
    for (int32_t offset = 0; offset < frames;) {
        const int32_t length = frames - offset < kHostedBlockSize ? frames - offset : kHostedBlockSize;
        offset += renderSubBlock(info, midi, offset, length, frames, position, tempo, playing, held);
    }
    return AAX_SUCCESS;
}

// Audio thread: the frames from offset that can render with one list of events. Where the list
// overflows within the first sample, that sample renders alone.
int32_t AaxAdapter_Parameters::subBlockLength(const AAX_CMidiStream& midi, int32_t offset, int32_t frames,
                                              int32_t blockFrames, const HeldEvents& held) {
    std::memset(eventsAt_, 0, sizeof(int32_t) * size_t(frames));
    int32_t due = held.stamp >= 0 ? -held.sent : 0;
    for (uint32_t i = 0; i < midi.mBufferSize; ++i) {
        const AAX_CMidiPacket& packet = midi.mBuffer[i];
        if (!deliverable(packet)) continue;
        const int32_t stamp = stampOf(packet, blockFrames);
        if (stamp >= offset && stamp < offset + frames) ++eventsAt_[stamp - offset];
        else if (held.stamp >= 0 && stamp >= held.stamp && stamp < offset) ++due;  // late, at the first sample
    }
    for (int32_t i = 0; i < frames; ++i) {
        due += eventsAt_[i];
        if (due > CVst2Plugin::kMaxEvents) return i > 0 ? i : 1;
    }
    return frames;
}

// Audio thread: fills events_ with the events due before end, the held ones first (at the first
// sample), then those from offset in the host's order; answers how many. What does not fit is
// held for the next list.
int32_t AaxAdapter_Parameters::collectEvents(const AAX_CMidiStream& midi, int32_t offset, int32_t end,
                                             int32_t blockFrames, HeldEvents& held) {
    int32_t count = 0;
    HeldEvents next;
    for (int32_t stamp = held.stamp; stamp >= 0 && stamp < offset && next.stamp < 0; ++stamp) {
        int32_t seen = 0;
        for (uint32_t i = 0; i < midi.mBufferSize; ++i) {
            const AAX_CMidiPacket& packet = midi.mBuffer[i];
            if (!deliverable(packet) || stampOf(packet, blockFrames) != stamp) continue;
            if (stamp == held.stamp && seen < held.sent) {
                ++seen;
                continue;
            }
            if (count == CVst2Plugin::kMaxEvents) {
                next = {stamp, seen};
                break;
            }
            writeEvent(events_[count++], packet, 0);
            ++seen;
        }
    }
    int32_t seen = 0;  // events at offset, which only overflow when the sub-block is that one sample
    for (uint32_t i = 0; i < midi.mBufferSize && next.stamp < 0; ++i) {
        const AAX_CMidiPacket& packet = midi.mBuffer[i];
        if (!deliverable(packet)) continue;
        const int32_t stamp = stampOf(packet, blockFrames);
        if (stamp < offset || stamp >= end) continue;
        if (stamp == offset && held.stamp == offset && seen < held.sent) {
            ++seen;
            continue;
        }
        if (count == CVst2Plugin::kMaxEvents) {
            next = {offset, seen};
            break;
        }
        writeEvent(events_[count++], packet, stamp - offset);
        if (stamp == offset) ++seen;
    }
    held = next;
    return count;
}

int32_t AaxAdapter_Parameters::renderSubBlock(AAX_SInstrumentRenderInfo* info, const AAX_CMidiStream* midi, int32_t offset,
                                              int32_t frames, int32_t blockFrames, int64_t position, double tempo,
                                              bool playing, HeldEvents& held) {
    updateTimeInfo(host_.getTimeInfo(), double(position) + double(offset), tempo, playing, sampleRate_);
    if (midi && midi->mBuffer) {
        frames = subBlockLength(*midi, offset, frames, blockFrames, held);
        const int32_t end = offset + frames;
        int32_t count = collectEvents(*midi, offset, end, blockFrames, held);
        if (count > 0) plugin_->processEvents(events_, count);
        // The block's last sample leaves no later one to hold events for: they go a list at a time.
        while (held.stamp >= 0 && end == blockFrames) {
            count = collectEvents(*midi, offset, end, blockFrames, held);
            if (count > 0) plugin_->processEvents(events_, count);
        }
    }

    bool silenceUsed = false;
    for (size_t c = 0; c < inputs_.size(); ++c) {
        float* channel = info->mAudioInputs && int32_t(c) < stems_.inputChannels ? info->mAudioInputs[c] : nullptr;
        inputs_[c] = channel ? channel + offset : silence_.data();
        silenceUsed = silenceUsed || !channel;
    }
    // Cleared each time: a plug-in may have written into its inputs.
    if (silenceUsed) std::memset(silence_.data(), 0, sizeof(float) * size_t(frames));
    for (size_t c = 0; c < outputs_.size(); ++c) {
        float* channel = int32_t(c) < stems_.outputChannels ? info->mAudioOutputs[c] : nullptr;
        outputs_[c] = channel ? channel + offset : discard_.data();
    }
    plugin_->processReplacing(inputs_.data(), outputs_.data(), frames);
    return frames;
}
