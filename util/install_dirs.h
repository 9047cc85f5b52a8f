// Where the installed tool keeps its shared files, as the build was configured.
#ifndef VEXA_UTIL_INSTALL_DIRS_H_
#define VEXA_UTIL_INSTALL_DIRS_H_

#include <string>

/// The folder that `cmake --install` (and the package) fills with the weight table and the examples:
/// "PREFIX/share/vexa_gl" for the install prefix this build was configured with.
std::string installed_data_dir();

#endif  // VEXA_UTIL_INSTALL_DIRS_H_
