// The names of the built-in wavetables, in table order. Read by the engine (parameter texts)
// and by the build-time generator, which makes each table from its name.
#pragma once

inline constexpr int kWavetableCount = 68;

inline constexpr const char* kWavetableNames[kWavetableCount] = {
    "Alt 1",        "Alt 2",        "Resonant ",     "Resonant 2",   "Mallet Syn",   "Square-Sweep",
    "Bellish",      "Pulse-Sweep",  "Saw-Sweep",     "Mellow Saw",   "Feedback",     "Add Harm",
    "Reso 3 HP",    "Wind Syn",     "High Harm",     "Clipper",      "Organ Syn",    "SquareSaw",
    "Formant 1",    "Polated",      "Transient",     "Electric P",   "Robotic",      "Strong Harm",
    "Perc Organ",   "ClipSweep",    "Reso Harms",    "2 Echoes",     "Formant 2",    "Formant Vocal",
    "Micro Sync",   "Micro PWM",    "Glassy",        "Square HP",    "Saw Sync 1",   "Saw Sync 2",
    "Saw Sync 3",   "Pulse Sync 1", "Pulse Sync 2",  "Pulse Sync 3", "Sine Sync 1",  "Sine Sync 2",
    "Sine Sync 3",  "PWM Pulse",    "PWM Saw",       "Fuzz Wave",    "Distorted",    "Heavy Fuzz",
    "Fuzz Sync",    "K+Strong 1",   "K+Strong 2",    "K+Strong 3",   "1-2-3-4-5",    "19/twenty",
    "Wavetrip 1",   "Wavetrip 2",   "Wavetrip 3",    "Wavetrip 4",   "Male Voice",   "Low Piano",
    "Reso Sweep",   "Xmas Bell",    "FM Piano",      "Fat Organ",    "Vibes",        "Chorus 2",
    "True PWM",     "Upper Waves",
};
