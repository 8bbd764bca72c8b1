// MIDI ports on the ALSA sequencer. Every readable or writable port of the other
// sequencer clients is one device. Without a sequencer (/dev/snd/seq) there are no devices.
#pragma once

#include <memory>

#include "framework/MidiBackend.h"

std::unique_ptr<MidiBackend> makeAlsaMidiBackend();
