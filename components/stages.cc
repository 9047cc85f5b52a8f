#include "components/ccomp.h"

int max_assigned_stage = 0;
