// File lists as other desktop programs exchange them in drags: "text/uri-list" of file URIs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace VSTGUI {

// One "file://" URI per path (bytes outside the unreserved set and "/" percent-encoded), each
// line ended by CR LF.
std::string fileUriList(const std::vector<std::string>& paths);

// The local paths of a uri-list (comment lines and blank lines skipped). False, with the list
// emptied, when any entry is not a file URI of this machine (host empty, "localhost" or
// hostName), has a bad escape or a NUL, or is not absolute: a drop takes all its files or none.
bool pathsFromUriList(std::string_view text, const std::string& hostName, std::vector<std::string>& paths);

}  // namespace VSTGUI
