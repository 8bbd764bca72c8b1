// The computer's own MIDI ports. POSIX: the ALSA sequencer (every readable or writable port of
// the other sequencer clients is one device; without /dev/snd/seq there are none). Win32: the
// multimedia MIDI devices (WinMM).
#pragma once

#include <memory>

#include "framework/midi/MidiBackend.h"

std::unique_ptr<MidiBackend> makeSystemMidiBackend();
