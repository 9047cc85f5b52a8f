/*
 * Builds the butterfly as a product of three layers, fan-outs, a crossing of wires and fan-ins,
 * with data entering at the fan-outs.
 */
#include "components/butterfly.h"

#include <cstdio>

#include "components/ccomp.h"
#include "util/trace.h"

CComp* create_buttmatrix_perm_comp(int n) {
  CComp* c = new CComp();
  int ports = 2 * n;
  c->in_ports.resize(static_cast<size_t>(ports));
  c->out_ports.resize(static_cast<size_t>(ports));
  c->devices.assign(static_cast<size_t>(ports), Device(DEV_PERM, 1));
  c->set_inport_std();
  // Output ports in pairs: copy h of position q, then copy h of position q + n.
  int out = 0;
  for (int h = 0; h < 2; ++h) {
    for (int j = 0; j < n / 2; ++j) {
      // For n = 4, q takes 0, 2 and then 1, 3, so the outputs go to devices 0 4 2 6 1 5 3 7. An
      // odd n would leave some output ports unset.
      int q = h + 2 * j;
      for (int device : {q, q + n}) {
        trace_format("setting out %d to %d\n", out, device);
        c->out_ports[out++].set(device, 0);
      }
    }
  }
  c->vert = true;
  return c;
}

CComp* create_butterflymatrix_components(int n) {
  CComp* fan_out = new CComp(NT_U, 2);
  CComp* identity = new CComp(NT_I, n);
  CComp* copies = fan_out->kron(identity);
  CComp* sums = (new CComp(NT_UT, 2))->kron(identity);
  CComp* pairing = create_buttmatrix_perm_comp(n);
  CComp* result = copies->mult(pairing)->mult(sums);
  trace_format("end of matrix_compo\n");
  return result;
}
