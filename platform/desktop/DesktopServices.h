// Start-up and tear-down of the platform services the desktop program sets up for the game.
#pragma once

#include <string>
#include <vector>

namespace desktop {

// Resource roots (first wins), the data directory ("" keeps the per-user default), silence for
// headless runs, and the Java-side methods the game calls. False (logged) when unusable.
bool startServices(const std::vector<std::string>& resourceRoots, const std::string& dataDir, bool headless);
// After the application is destroyed: whatever the services still hold.
void stopServices();

}  // namespace desktop
