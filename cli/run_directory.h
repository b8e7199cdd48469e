#pragma once

#include <string>

namespace telvaro {

// Where setup.ini and script/ are when --run-directory is not given: the folder of the program
// file, a native path.
std::string DefaultRunDirectory();

} // namespace telvaro
