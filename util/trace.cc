#include "util/trace.h"

int debug = 0;
