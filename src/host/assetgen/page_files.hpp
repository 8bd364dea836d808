#pragma once
// What the asset generator reads out of the page's build output.

#include <optional>
#include <string>
#include <vector>

namespace tallyroot::assetgen {

// The Content-Type for a file by its extension; nullopt for unknown kinds.
std::optional<std::string> content_type_for(const std::string& path);

// The bodies of the <script> elements without a src attribute, byte for byte
// as they stand between the start tag and </script>.
std::vector<std::string> inline_scripts(const std::string& html);

// "sha256-<base64>" of the bytes, as written in a content security policy.
std::string csp_hash(const std::string& text);

}  // namespace tallyroot::assetgen
