/*
 * Points an argv-style array into texts_, which must stay unchanged afterwards.
 */
#include "framework/system/ProgramArguments.h"

void ProgramArguments::point() {
    pointers_.clear();
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
}
