// The texts a user asks for with -help and --version.
#ifndef VEXA_DRIVER_HELP_H_
#define VEXA_DRIVER_HELP_H_

#include <string>

/// The full help: synopsis, options with their defaults, the formula language, examples and files.
std::string help_text();

/// "vexa_gl VERSION\n", the version the build was configured with.
std::string version_text();

#endif  // VEXA_DRIVER_HELP_H_
