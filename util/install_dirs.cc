/*
 * Returns a data folder fixed at compile time, with a fallback.
 */
#include "util/install_dirs.h"

#ifndef VEXA_DATA_DIR
#define VEXA_DATA_DIR "/usr/local/share/vexa_gl"
#endif

std::string installed_data_dir() { return VEXA_DATA_DIR; }
