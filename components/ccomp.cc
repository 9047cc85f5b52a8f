#include "components/ccomp.h"

int total_ccomp_ct = 0;
std::vector<CComp*> all_ccomp;

CComp::CComp() { ++total_ccomp_ct; }

CComp::CComp(int in, int out, int dev)
    : name("X"), in_ports(static_cast<size_t>(in)), devices(static_cast<size_t>(dev)),
      out_ports(static_cast<size_t>(out)) {
  ++total_ccomp_ct;
}
