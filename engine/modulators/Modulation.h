// The modulation sources and destinations of a voice (the choice lists of the modulation
// parameters), and the process-wide curves through which part parameters enter the voice's
// control step.
#pragma once

#include <cstdint>

// Modulation sources, indices into Voice::sources.
namespace ModSource {
inline constexpr int Off = 0;
inline constexpr int Lfo1 = 1;
inline constexpr int Lfo1ModWheel = 2;
inline constexpr int Lfo2 = 3;
inline constexpr int Lfo2Pressure = 4;
inline constexpr int Lfo3 = 5;
inline constexpr int FilterEnvelope = 6;  // then AmpEnvelope, Envelope3, Envelope4
inline constexpr int AmpEnvelope = 7;
inline constexpr int Keytrack = 10;
inline constexpr int Velocity = 11;
inline constexpr int ReleaseVelocity = 12;
inline constexpr int Pressure = 13;
inline constexpr int PolyPressure = 14;
inline constexpr int PitchBend = 15;
inline constexpr int ModWheel = 16;
inline constexpr int LastController = 23;  // 15..23 come from the part's controllers
inline constexpr int Modifier1 = 25;       // to Modifier4 = 28
inline constexpr int Minimum = 29;
inline constexpr int Maximum = 30;
inline constexpr int VoiceNumber = 31;     // then %16, %8, %4, %2 up to 35
inline constexpr int Unison = 36;
inline constexpr int UnisonDetune = 37;
inline constexpr int UnisonSpread = 38;
inline constexpr int Count = 39;
}  // namespace ModSource

// Modulation destinations, indices into the voice's destination values.
namespace ModDest {
inline constexpr int Pitch = 0;
inline constexpr int Osc1Pitch = 1;  // oscillator n: pitch 1 + 3(n-1), FM 2 + 3(n-1), wave 3 + 3(n-1)
inline constexpr int Osc1Fm = 2;
inline constexpr int Osc1Wave = 3;
inline constexpr int Osc2Pitch = 4;
inline constexpr int Osc2Fm = 5;
inline constexpr int Osc2Wave = 6;
inline constexpr int Osc3Pitch = 7;
inline constexpr int Osc3Fm = 8;
inline constexpr int Osc3Wave = 9;
inline constexpr int Osc1Level = 10;  // the five mixer inputs: level, balance pairs up to 19
inline constexpr int RingLevel = 16;
inline constexpr int NoiseLevel = 18;
inline constexpr int F1Cutoff = 20;  // filter 1: cutoff, resonance, FM, drive, pan
inline constexpr int F1Resonance = 21;
inline constexpr int F1Fm = 22;
inline constexpr int F1Drive = 23;
inline constexpr int F1Pan = 24;
inline constexpr int F2Cutoff = 25;  // filter 2: the same five
inline constexpr int F2Resonance = 26;
inline constexpr int F2Fm = 27;
inline constexpr int F2Drive = 28;
inline constexpr int F2Pan = 29;
inline constexpr int Volume = 30;
inline constexpr int Lfo1Speed = 31;      // to Lfo3Speed = 33
inline constexpr int FirstEnvelope = 34;  // four per envelope: attack, decay, sustain, release
inline constexpr int AeAttack = 38;
inline constexpr int M1Amount = 50;       // to M4Amount = 53
inline constexpr int Osc1SubDiv = 54;
inline constexpr int Osc1SubVol = 55;
inline constexpr int Osc2SubDiv = 56;
inline constexpr int Osc2SubVol = 57;
inline constexpr int Count = 58;
// Destinations 31..49 (LFO speeds, envelope inputs) act one block late.
inline constexpr int FirstDelayed = Lfo1Speed;
inline constexpr int DelayedCount = 19;
}  // namespace ModDest

namespace mod_tables {
// R: resonance byte to the filters' bipolar resonance, 1 - 2 x 0.9695313^i.
const float* resonanceCurve();
// A: amount byte to a matrix amount, -2..+2, odd around 64 (64 is 0).
const float* matrixAmountCurve();
// O: truncate(32 x "Osc n Octave" value) to a pitch offset in key units.
const float* octaveTable();
inline constexpr int kOctaveEntries = 33;
}  // namespace mod_tables
