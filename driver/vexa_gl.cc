#include "driver/vexa_gl.h"

int debug = 0;
const char* g_expression = nullptr;
const char* g_name = nullptr;
const char* g_top = nullptr;
const char* g_type = nullptr;
int g_size = 0;
float g_Tmelting = 0;
float g_cooling_factor = 0;
int g_tsteps = 0;
int g_stop_iter = 0;
int g_pert = 0;
float g_ga_delta = 1.0f;
short g_ga_avg_length = 100;
std::string g_res_file_name;
bool g_glut = false;
bool g_sa = false;
bool g_sa_recursive = false;
bool g_rand_init_part = false;
bool g_presched = false;
double TOTALTmr = 0;

void proc_command_line_parameters(int, char**) {}
double seconds() { return 0; }
int run_main(int, char**) { return 0; }
