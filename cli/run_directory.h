#pragma once

#include <string>

namespace telvaro {

// Where setup.ini and script/ are when --run-directory is not given, by the window's rule: this
// program's own folder when it is writable and not an installed tree, else the per-user data
// folder (the window's too once installed), made ready as the window makes it. A native path.
std::string DefaultRunDirectory();

} // namespace telvaro
