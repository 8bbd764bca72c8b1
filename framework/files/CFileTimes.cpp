// CFile: file times and date texts.
#include "framework/files/CFile.h"
#include "framework/files/NativeFile.h"

// Without a path the three outputs stay untouched, so the getters below, which start from 0,
// return 0.
void CFile::getTimes(double& creation, double& modification, double& access) {
    if (!hasPath_) {
        status_ = kStatusNoPath;
        return;
    }
    // Set before anything is asked, so both early returns below leave all three at this one value.
    creation = modification = access = -kBaseInstantMs;
    // Only files have times here; folders and missing paths keep the "no time" value.
    if (handle_ == nativefile::kNoHandle && isFolder()) return;
    // The answers go into locals first, so a failing call cannot leave the outputs half changed.
    double created = 0, modified = 0, accessed = 0;
    if (!nativefile::times(handle_, path_, created, modified, accessed)) return;
    creation = created;
    modification = modified;
    access = accessed;
}

double CFile::getCreationTime() {
    double creation = 0, modification = 0, access = 0;
    getTimes(creation, modification, access);
    return creation;
}

double CFile::getModificationTime() {
    double creation = 0, modification = 0, access = 0;
    getTimes(creation, modification, access);
    return modification;
}

double CFile::getAccessTime() {
    double creation = 0, modification = 0, access = 0;
    getTimes(creation, modification, access);
    return access;
}

// The date texts take whatever the getters return, including the "no time" value; formatShortDate
// gives the UTC day, or an empty text when there is none.
std::string CFile::getCreationDate() { return formatDate(getCreationTime()); }
std::string CFile::getModificationDate() { return formatDate(getModificationTime()); }
std::string CFile::getAccessDate() { return formatDate(getAccessTime()); }

std::string CFile::formatDate(double ms) { return nativefile::formatShortDate(ms); }
