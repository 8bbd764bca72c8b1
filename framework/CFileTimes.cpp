// CFile: file times and date texts.
#include <clocale>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>

#include "framework/CFile.h"

namespace {

// Milliseconds from 1900-01-01 to 1970-01-01.
constexpr double kUnixEpochMs = 2208988800000.0;

double toMs1900(const struct statx_timestamp& stamp) {
    return static_cast<double>(stamp.tv_sec * 1000 + stamp.tv_nsec / 1000000) + kUnixEpochMs;
}

}  // namespace

void CFile::getTimes(double& creation, double& modification, double& access) {
    if (!hasPath_) {
        status_ = kStatusNoPath;
        return;
    }
    creation = modification = access = -kBaseInstantMs;
    struct statx info {};
    const unsigned mask = STATX_BTIME | STATX_MTIME | STATX_ATIME;
    int result;
    if (fd_ >= 0) {
        result = ::statx(fd_, "", AT_EMPTY_PATH, mask, &info);
    } else {
        // Only files have times here; folders and missing paths keep the "no time" value.
        if (isFolder()) return;
        result = ::statx(AT_FDCWD, path_.c_str(), 0, mask, &info);
    }
    if (result != 0) return;
    modification = toMs1900(info.stx_mtime);
    access = toMs1900(info.stx_atime);
    // File systems without a birth time give the last write instead.
    creation = (info.stx_mask & STATX_BTIME) ? toMs1900(info.stx_btime) : modification;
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

std::string CFile::getCreationDate() { return formatDate(getCreationTime()); }
std::string CFile::getModificationDate() { return formatDate(getModificationTime()); }
std::string CFile::getAccessDate() { return formatDate(getAccessTime()); }

std::string CFile::formatDate(double ms) {
    const double secondsSinceEpoch = std::floor((ms - kUnixEpochMs) / 1000.0);
    // Far beyond any calendar date: no text rather than an undefined conversion.
    constexpr double kLimit = 1e15;
    if (!std::isfinite(secondsSinceEpoch) || std::fabs(secondsSinceEpoch) > kLimit) return std::string();
    time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    struct tm utc {};
    if (!gmtime_r(&seconds, &utc)) return std::string();
    // The user's date format comes from the environment, whatever locale the host set.
    locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!user) user = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    if (!user) return std::string();
    char buffer[128];
    std::size_t length = strftime_l(buffer, sizeof buffer, "%x", &utc, user);
    freelocale(user);
    return std::string(buffer, length);
}
