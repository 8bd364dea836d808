#include <fnmatch.h>

#include <string>
#include <string_view>

#include "filter.hpp"

namespace tallyroot {

bool glob_matches(const std::string& pattern, std::string_view name) {
  // Names in the tree are not terminated; fnmatch wants them so.
  thread_local std::string subject;
  subject.assign(name);
  return fnmatch(pattern.c_str(), subject.c_str(), FNM_CASEFOLD) == 0;
}

}  // namespace tallyroot
