// A host's side of VST 2 bank (.fxb) and program (.fxp) files: reads the file and hands it to
// a plug-in as a host does, through the chunk opcodes (announcing the data first) for the
// chunk forms and through program selection and parameters for the others.
#pragma once

#include <string>

class CVst2Plugin;

// Loads a bank (wantBank) or program file into the plug-in; false with a message when the
// file cannot be read, is of the other kind, belongs to another plug-in or is refused.
bool loadPresetIntoPlugin(CVst2Plugin& plugin, const std::string& path, bool wantBank, std::string& error);
