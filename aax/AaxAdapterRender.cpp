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

    // The plug-in's buffers hold kHostedBlockSize samples: longer host blocks are split.
    for (int32_t offset = 0; offset < frames; offset += kHostedBlockSize) {
        const int32_t length = frames - offset < kHostedBlockSize ? frames - offset : kHostedBlockSize;
        renderSubBlock(info, midi, offset, length, frames, position, tempo, playing);
    }
    return AAX_SUCCESS;
}

void AaxAdapter_Parameters::renderSubBlock(AAX_SInstrumentRenderInfo* info, const AAX_CMidiStream* midi, int32_t offset,
                                           int32_t frames, int32_t blockFrames, int64_t position, double tempo, bool playing) {
    updateTimeInfo(host_.getTimeInfo(), double(position) + double(offset), tempo, playing, sampleRate_);

    int32_t count = 0;
    if (midi && midi->mBuffer) {
        for (uint32_t i = 0; i < midi->mBufferSize && count < CVst2Plugin::kMaxEvents; ++i) {
            const AAX_CMidiPacket& packet = midi->mBuffer[i];
            if (!deliverable(packet)) continue;
            // A time stamp past the block still plays, at its last sample.
            const uint32_t last = uint32_t(blockFrames - 1);
            const int32_t stamp = int32_t(packet.mTimestamp < last ? packet.mTimestamp : last);
            if (stamp < offset || stamp >= offset + frames) continue;
            VstMidiEvent& event = events_[count++];
            std::memset(&event, 0, sizeof(event));
            event.type = kVstMidiType;
            event.byteSize = sizeof(VstMidiEvent);
            event.deltaFrames = stamp - offset;
            const uint32_t bytes = packet.mLength < 4 ? packet.mLength : 4;
            for (uint32_t b = 0; b < bytes; ++b) event.midiData[b] = char(packet.mData[b]);
        }
    }
    if (count > 0) plugin_->processEvents(events_, count);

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
}
