#pragma once
// The Linux rules for places that are never moved to the trash.

#include <string>
#include <string_view>
#include <vector>

namespace tallyroot::linux_platform {

struct PersonalPlaces {
  std::vector<std::string> homes;         // $HOME, as given and resolved
  std::vector<std::string> home_trashes;  // the home trash, as given and resolved
};

// The places read from the environment right now.
PersonalPlaces read_personal_places();

// The rules that need no file-system access; `path` is absolute and normalised.
bool protected_by_rules(std::string_view path, const PersonalPlaces& places);

}  // namespace tallyroot::linux_platform
