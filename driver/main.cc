#include "driver/vexa_gl.h"

int main(int argc, char** argv) { return run_main(argc, argv); }
