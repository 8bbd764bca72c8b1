/*
 * Tests a link by its prefix and then byte by byte; bytes from 0x80 up pass the scan.
 */
#include "framework/files/ShellLaunch.h"

#include "framework/core/TextUtils.h"

bool isWebLink(const std::string& url) {
    const bool web = compareNoCase(url.substr(0, 7), "http://") == 0 || compareNoCase(url.substr(0, 8), "https://") == 0;
    if (!web) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}
