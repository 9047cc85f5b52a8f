// Composition, direct sum and tensor product of components.
#include <cstdio>

#include "components/ccomp.h"
#include "components/component_checks.h"
#include "util/console.h"
#include "expression/eq_node.h"
#include "util/string_funcs.h"
#include "util/trace.h"

// Ends the run when an operator's result or intermediate layer has too many ports.
// The detail names no formula position: operators run after the last term was read.
void check_ports(const char* what, long long ports) {
  if (ports > kMaxComponentPorts) {
    fatal_with_detail(format("ERROR: %s too large: %lld ports (at most %lld). Good bye.\n", what, ports,
                             kMaxComponentPorts),
                      formula_error_detail(format("%s with %lld ports, more than %lld", what, ports,
                                                  kMaxComponentPorts),
                                           -1));
  }
}

void port_mismatch(int a, int b) {
  fatal_with_detail(format("Error in CComp Mult: Number of ports don't match for multiplication of "
                           "components (%d<>%d)\n",
                           a, b),
                    formula_error_detail(format("product of a factor with %d outputs acting before a factor "
                                                "with %d inputs",
                                                a, b),
                                         -1));
}

namespace {

// Largest number of tree elements (components, devices and ports) one tensor
// product may copy; a formula of 2^16 points copies a few hundred thousand.
constexpr long long kMaxCopiedElements = 1LL << 24;

// Number of components, devices and ports in the tree below `c`, `c` included.
long long tree_elements(const CComp* c) {
  long long n = 1 + c->number_of_input_ports() + c->number_of_output_ports() + c->get_num_devices();
  for (const Device& d : c->devices) {
    if (!d.is_leaf()) n += tree_elements(d.desc);
  }
  return n;
}

// Ends the run when `copies_a` copies of `a` and `copies_b` copies of `b` are too much to build.
void check_copies(const CComp* a, long long copies_a, const CComp* b, long long copies_b) {
  long long total = 0;
  if (copies_a > 0) total += copies_a * tree_elements(a);
  if (copies_b > 0) total += copies_b * tree_elements(b);
  if (total > kMaxCopiedElements) {
    fatal_with_detail(
        format("ERROR: Tensor product too large: %lld copied elements (at most %lld). Good bye.\n", total,
               kMaxCopiedElements),
        formula_error_detail(format("Tensor product copying %lld elements, more than %lld", total,
                                    kMaxCopiedElements),
                             -1));
  }
}

// Makes device i of `layer` a copy of `source`, labelled as a tensor-product copy.
void put_copy(CComp* layer, int i, const CComp* source) {
  trace_format("Clone #%d\n", i);
  layer->devices[i].set("SUMBA", source->clone());
  if (tracing()) {
    std::printf("[%s] is a clone of %s\n", hex_id(layer->devices[i].desc).c_str(), hex_id(source).c_str());
  }
}

}  // namespace

CComp* CComp::mult(CComp* other) {
  if (tracing()) std::printf("Multiplying [%s] x [%s]\n", hex_id(this).c_str(), hex_id(other).c_str());
  int a = number_of_output_ports(), b = other->number_of_input_ports();
  if (a != b) port_mismatch(a, b);
  trace_line("Both components have equal number of ports will perform mult!");
  CComp* r = new CComp(number_of_input_ports(), other->number_of_output_ports(), 0);
  r->devices.reserve(2);
  r->add_comp_as_device(this);
  r->add_comp_as_device(other);
  if (tracing()) std::printf("New comp now has %d devices\n", r->get_num_devices());
  r->set_ports_ordered_U();
  r->vert = false;
  if (tracing()) {
    std::printf("Result of the mult function follows...\n");
    std::printf("%s\n", r->get_info().c_str());
  }
  return r;
}

CComp* CComp::direct_sum(CComp* other) {
  trace_line("DIRECT SUM: Start");
  int a_in = number_of_input_ports(), a_out = number_of_output_ports();
  int b_in = other->number_of_input_ports(), b_out = other->number_of_output_ports();
  check_ports("Direct sum", static_cast<long long>(a_in) + b_in);
  check_ports("Direct sum", static_cast<long long>(a_out) + b_out);
  CComp* r = new CComp(a_in + b_in, a_out + b_out, 2);
  r->devices[0].desc = other;
  r->devices[1].desc = this;
  r->vert = true;
  for (int i = 0; i < b_in; ++i) r->in_ports[i].set(0, i);
  for (int i = 0; i < a_in; ++i) r->in_ports[b_in + i].set(1, i);
  for (int i = 0; i < b_out; ++i) r->out_ports[i].set(0, i);
  for (int i = 0; i < a_out; ++i) r->out_ports[b_out + i].set(1, i);
  std::printf("DIRECT SUM: Created:%s\n", r->get_info().c_str());
  return r;
}

void CComp::add_comp_as_device(CComp* sub) {
  devices.emplace_back();
  devices.back().set("app_by_mult", sub);
}

CComp* CComp::kron(CComp* other) {
  if (!other->devices.empty() && other->devices[0].is_leaf() &&
      (other->devices[0].type == DEV_U || other->devices[0].type == DEV_UT)) {
    trace_line("This is U device, we shall kron differently");
    return kron_by_U(other);
  }
  long long a_in = number_of_input_ports(), a_out = number_of_output_ports();
  long long b_in = other->number_of_input_ports(), b_out = other->number_of_output_ports();
  check_ports("Tensor product", a_in * b_in);
  check_ports("Tensor product", a_out * b_in);
  check_ports("Tensor product", b_out * a_out);
  check_copies(this, b_in, other, a_out);
  trace_format("===================\nBegin KRON function\n===================\n");

  // X: b_in copies of this on blocks of consecutive inputs; Y: a_out copies of other.
  int ai = static_cast<int>(a_in), ao = static_cast<int>(a_out);
  int bi = static_cast<int>(b_in), bo = static_cast<int>(b_out);
  CComp* x = new CComp(ai * bi, ao * bi, bi);
  CComp* y = new CComp(bi * ao, bo * ao, ao);
  x->set_inport_std_U();
  x->set_outport_stride_U(bi);
  y->set_inport_std_U();
  y->set_outport_stride_U(ao);
  x->vert = true;
  y->vert = true;
  component_store().kept.push_back(x);
  component_store().kept.push_back(y);
  for (int i = 0; i < bi; ++i) put_copy(x, i, this);
  for (int j = 0; j < ao; ++j) put_copy(y, j, other);
  if (tracing()) {
    std::puts("Finished creating two new components");
    std::fputs(x->get_info().c_str(), stdout);
    std::fputs(y->get_info().c_str(), stdout);
    std::printf(
        "===================\nEnd KRON function - The mult function will show the result component "
        "...\n===================\n");
  }
  return x->mult(y);
}

CComp* CComp::kron_by_U(CComp* other) {
  int n = number_of_ports();
  CComp* x = nullptr;
  CComp* y = nullptr;
  if (!other->devices.empty() && other->devices[0].type == DEV_U) {
    // Fan-out: one copy of this, then one copy of the unit per output of it.
    long long m = other->number_of_output_ports();
    check_ports("Tensor product", n * m);
    check_copies(this, 1, other, n);
    x = clone();
    y = new CComp(n, n * static_cast<int>(m), n);
    y->vert = true;
    y->set_inport_std();
    y->set_outport_stride_U(n);
    for (int i = 0; i < n; ++i) {
      trace_format("Clone #%d\n", i);
      y->devices[i].set("SUMBA", other->clone());
    }
  } else {
    // Fan-in: p copies of this side by side, then one copy of the unit per port of this.
    // The middle wiring assumes this has as many outputs as inputs; reject it otherwise.
    if (number_of_output_ports() != n) port_mismatch(number_of_output_ports(), n);
    long long p = other->number_of_input_ports();
    check_ports("Tensor product", n * p);
    check_copies(this, p, other, n);
    int np = n * static_cast<int>(p);
    x = new CComp(np, np, static_cast<int>(p));
    x->vert = true;
    x->set_inport_std();
    x->set_outport_stride(static_cast<int>(p));
    for (int i = 0; i < p; ++i) {
      trace_format("Clone #%d\n", i);
      x->devices[i].set("SUMBA", clone());
    }
    y = new CComp(np, n, n);
    y->vert = true;
    y->set_allports_std_U();
    for (int i = 0; i < n; ++i) {
      trace_format("Clone #%d\n", i);
      y->devices[i].set("SUMBA", other->clone());
    }
  }
  if (tracing()) {
    std::puts("I have created these new comps");
    std::fputs(x->get_info().c_str(), stdout);
    std::fputs(y->get_info().c_str(), stdout);
  }
  return x->mult(y);
}
