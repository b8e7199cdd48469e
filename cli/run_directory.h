#pragma once

#include <string>

namespace telvaro {

// Where setup.ini and script/ are when --run-directory is not given: the folder the window
// would use when started from beside this program (its own folder when writable and not
// installed, else the per-user data folder, made ready as the window makes it), a native path.
std::string DefaultRunDirectory();

} // namespace telvaro
