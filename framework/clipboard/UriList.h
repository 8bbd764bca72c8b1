// File lists as desktop programs exchange them in drags and on the clipboard: "text/uri-list"
// of file URIs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace urilist {

// One "file://" URI per path (bytes outside the unreserved set and "/" percent-encoded), each
// line ended by CR LF.
std::string fileUriList(const std::vector<std::string>& paths);

// The local absolute path of one file URI: false when it names another machine (its host is
// neither empty, "localhost" nor hostName), another scheme, a bad escape or a NUL.
bool pathOfFileUri(std::string_view uri, std::string_view hostName, std::string& path);

// The local paths of a uri-list (comment lines and blank lines skipped). False, with the list
// emptied, when any entry is not a file URI of this machine: a drop takes all its files or none.
bool pathsFromUriList(std::string_view text, std::string_view hostName, std::vector<std::string>& paths);
// The same, leaving out each entry that is not a file URI of this machine.
std::vector<std::string> localPathsOfUriList(std::string_view text, std::string_view hostName);

}  // namespace urilist
