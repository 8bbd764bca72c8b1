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
inline constexpr int Osc1Shape = 10;
inline constexpr int Osc2Shape = 27;
inline constexpr int Osc3Shape = 44;
inline constexpr int Allocation = 63;
inline constexpr int UnisonoVoices = 64;
inline constexpr int InputLeft = 82;
inline constexpr int InputRight = 83;
inline constexpr int PartActive = 131;
inline constexpr int PartVolume = 132;
inline constexpr int InputChannels = 136;
inline constexpr int FX1Active = 142;
inline constexpr int FX1Type = 143;
inline constexpr int FX1Mix = 144;
inline constexpr int FX2Active = 159;
inline constexpr int FX2Type = 160;
inline constexpr int FX2Mix = 161;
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
