#pragma once
// The program's fixed settings.

#include "tallyroot_version.hpp"

namespace tallyroot::host {

inline constexpr const char* kProductName = "Tallyroot";
inline constexpr const char* kVersion = kVersionNumber;
inline constexpr const char* kAuthor = "Brakton";
inline constexpr const char* kDescription = "Tallyroot: zie in één oogopslag wat je schijf vult";
// Names the per-user data folder, the .desktop file and the icon.
inline constexpr const char* kApplicationId = "com.brakton.Tallyroot";
inline constexpr const char* kWindowLabel = "main";
inline constexpr const char* kWindowTitle = "Tallyroot";
inline constexpr int kWindowWidth = 1200;
inline constexpr int kWindowHeight = 800;
inline constexpr int kMinWidth = 760;
inline constexpr int kMinHeight = 560;
// The page's origin in the window; it stays the same between runs, so the
// page's local storage persists.
inline constexpr const char* kScheme = "tallyroot";
inline constexpr const char* kPageUri = "tallyroot://app/index.html";
inline constexpr const char* kOriginPrefix = "tallyroot://app/";
// The system the page runs on, as its bridge says it ("linux", "windows"):
// the page's texts, paths and rules follow it.
#ifdef _WIN32
inline constexpr const char* kPagePlatform = "windows";
#else
inline constexpr const char* kPagePlatform = "linux";
#endif
inline constexpr const char* kStartFailure = "tallyroot: cannot start";

}  // namespace tallyroot::host
