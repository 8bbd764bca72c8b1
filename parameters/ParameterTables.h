// The five built-in definition tables. Each array ends with one record whose name is null.
#pragma once

#include "parameters/ParameterDefinition.h"

#include <array>

// Sound parameters of one part (global index part * 501 + row).
extern const std::array<ParameterDefinition, kPartParameterCount + 1> PartParameterTable;
// Whole-instrument parameters kept in each program (global 2004..2009).
extern const std::array<ParameterDefinition, kPartLevelParameterCount + 1> PartLevelParameterTable;
// Settings kept by the bank (global 2010..2012).
extern const std::array<ParameterDefinition, kGlobalParameterCount + 1> GlobalParameterTable;
// The "Control Mode" preference (global 2013).
extern const std::array<ParameterDefinition, kControlModeParameterCount + 1> ControlModeParameterTable;
// Internal parameters of the plug-in (32000..32112), never seen by the host.
extern const std::array<ParameterDefinition, kInternalParameterCount + 1> InternalParameterTable;

// Rows of the per-part table that other code addresses by number.
namespace PartRow {
inline constexpr int FormatVersion = 1;
// Oscillator n (0..2) reads its row + n x OscStride (sub oscillator and limit: 1 and 2 only).
inline constexpr int OscStride = 17;
inline constexpr int Osc1Active = 2;
inline constexpr int Osc1Octave = 3;  // then Semitone, Detune, Bend Range, Keytrack
inline constexpr int Osc1FmSource = 8;
inline constexpr int Osc1FmAmount = 9;
inline constexpr int Osc1Shape = 10;
inline constexpr int Osc1Wave = 11;
inline constexpr int Osc1WaveSource = 12;  // then Wave Amount
inline constexpr int Osc1SubOctave = 14;
inline constexpr int Osc1SubLevel = 15;
inline constexpr int Osc1Limit = 16;
inline constexpr int Osc1StartPhase = 17;
inline constexpr int Osc1Brilliance = 18;
inline constexpr int Osc2Shape = 27;
inline constexpr int Osc3Shape = 44;
inline constexpr int Osc2SyncToOsc3 = 53;
inline constexpr int PitchModSource = 54;  // then Pitch Mod Amount
inline constexpr int GlideActive = 57;
inline constexpr int GlideSteps = 59;
inline constexpr int GlideMode = 60;
inline constexpr int GlideTime = 61;
inline constexpr int Allocation = 63;
inline constexpr int UnisonoVoices = 64;
inline constexpr int UnisonoDetune = 65;
inline constexpr int UnisonoSpread = 66;
inline constexpr int Osc1Level = 68;  // level and balance pairs: oscillators 1..3, then noise
inline constexpr int NoiseLevel = 74;
inline constexpr int NoiseColour = 76;
inline constexpr int RingModulation = 78;  // then Ring Mod Balance
inline constexpr int InputLeft = 82;
inline constexpr int InputRight = 83;
// Filter n (0..1) reads its row + n x FilterStride.
inline constexpr int FilterStride = 22;
inline constexpr int F1Active = 84;
inline constexpr int F1Type = 85;
inline constexpr int F1Cutoff = 86;
inline constexpr int F1Resonance = 88;
inline constexpr int F1Level = 89;
inline constexpr int F1Drive = 90;
inline constexpr int F1DriveCurve = 91;
inline constexpr int F1Keytrack = 95;
inline constexpr int F1EnvelopeAmount = 96;  // then Envelope Velocity
inline constexpr int F1CutoffModSource = 98;  // then Cutoff Mod Amount
inline constexpr int F1FmSource = 100;
inline constexpr int F1FmAmount = 101;
inline constexpr int F1Pan = 102;
inline constexpr int F1PanModSource = 103;  // then Pan Mod Amount
inline constexpr int FilterRouting = 128;
inline constexpr int BassBoost = 130;
inline constexpr int PartActive = 131;
inline constexpr int PartVolume = 132;
inline constexpr int AmpVelocity = 133;
inline constexpr int AmpModSource = 134;  // then Amp Mod Amount
inline constexpr int InputChannels = 136;
inline constexpr int FX1Active = 142;
inline constexpr int FX1Type = 143;
inline constexpr int FX1Mix = 144;
inline constexpr int FX2Active = 159;
inline constexpr int FX2Type = 160;
inline constexpr int FX2Mix = 161;
// LFO n (0..2) reads its row + n x LfoStride.
inline constexpr int LfoStride = 12;
inline constexpr int Lfo1Shape = 176;
inline constexpr int Lfo1Speed = 177;
inline constexpr int Lfo1Keytrack = 186;
inline constexpr int Lfo3StepCount = 211;  // then 16 steps and the contour
// Envelope n (FE, AE, E3, E4) reads its row + n x EnvelopeStride.
inline constexpr int EnvelopeStride = 13;
inline constexpr int FeMode = 229;
inline constexpr int FeAttack = 232;
inline constexpr int FeDecay = 234;
inline constexpr int FeSustain = 235;
inline constexpr int FeRelease = 238;
inline constexpr int FeTrigger = 241;
inline constexpr int Modifier1SourceA = 282;  // Source A, Source B, Operand, Constant per modifier
inline constexpr int Modulation1Source = 298;  // Source, Destination, Amount per slot
inline constexpr int ArpStep1 = 348;
inline constexpr int ArpActive = 428;
inline constexpr int ArpClock = 432;
inline constexpr int ArpLength = 433;
inline constexpr int EqActive = 445;
inline constexpr int EqLast = 457;
inline constexpr int SoundText = 481;   // 16 character codes
inline constexpr int Category = 497;    // 4 character codes
}  // namespace PartRow

// Part-level rows, as offsets from global index 2004.
namespace PartLevelRow {
inline constexpr int AllParts = 0;        // "Part"
inline constexpr int PartSelect = 1;
inline constexpr int NumberOfVoices = 2;
inline constexpr int StereoOnly = 4;
inline constexpr int InputLevel = 5;
inline constexpr int MasterTune = 6;  // global 2010, which reaches the engine on this row
}  // namespace PartLevelRow

// Ids of the internal parameters the plug-in gives a meaning of its own.
namespace InternalId {
inline constexpr int32_t SelectedPart = 32000;
inline constexpr int32_t DisplayParameter = 32001;
inline constexpr int32_t DisplayController = 32003;
inline constexpr int32_t FirstMenu = 32004;  // "Internal/File" to "Internal/All": 32004..32008
inline constexpr int32_t RecallBank = 32009;
inline constexpr int32_t ProgramName = 32010;
inline constexpr int32_t Program = 32011;
inline constexpr int32_t ProgramList = 32012;
inline constexpr int32_t ProgramCategoryList = 32013;
inline constexpr int32_t CategoryList = 32014;
inline constexpr int32_t VersionNumber = 32015;
inline constexpr int32_t Copyright = 32016;
inline constexpr int32_t Information = 32017;
}  // namespace InternalId

// Current program format version, kept in row 1 of part 0.
inline constexpr int kCurrentProgramFormat = 9;
