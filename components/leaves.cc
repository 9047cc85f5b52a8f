/*
 * Builds term components: a CComp constructor checks its argument, fills in_ports, out_ports and
 * devices, sets vert and, except for the diagonal, raises component_store().created. Matrix and
 * butterfly terms get a whole inner component from another builder and wrap it as a single device.
 * Sizes are checked before the port lists are resized, and a bad term ends the run through
 * reject_term, so no half-built component stays in use. A port is a pair of device and pin; a
 * device has a kind, a size and an index.
 */
#include "components/leaves.h"

#include <cmath>
#include <cstdio>

#include "components/butterfly.h"
#include "components/ccomp.h"
#include "components/sparse_matrix.h"
#include "util/console.h"
#include "expression/eq_node.h"
#include "expression/perm_literal.h"
#include "util/string_funcs.h"
#include "util/trace.h"

namespace {

// n ports per side and n devices, port i at (i, 0) on both sides.
void one_device_per_port(CComp* c, int n) {
  c->in_ports.resize(static_cast<size_t>(n));
  c->out_ports.resize(static_cast<size_t>(n));
  c->devices.resize(static_cast<size_t>(n));
  // Has to follow the resizing, as the standard layout depends on the number of devices. With n
  // devices port i is (i, 0); with one device, as for a transform, it is (0, i).
  c->set_allports_std();
}

void build_identity(CComp* c, int n) {
  one_device_per_port(c, n);
  for (int k = 0; k < n; ++k) c->devices[k] = Device(DEV_I, 1);
}

// One device feeds the n outputs from its pins (0, 0) to (0, n-1). With n = 0 the input stays and
// the output list is empty.
void build_fan_out(CComp* c, int n) {
  trace_format("CREATING A U WITH IN:%d OUT:%d DEV:%d\n", 1, n, 1);
  c->in_ports.resize(1);
  c->out_ports.resize(static_cast<size_t>(n));
  c->devices.resize(1);
  c->set_inport_std();
  for (int j = 0; j < n; ++j) c->out_ports[j].set(0, j);
  c->devices[0] = Device(DEV_U, 1);
  if (tracing()) std::printf("THIS IS THE INFO************\n%s", c->get_info().c_str());
}

void build_fan_in(CComp* c, int n) {
  // The output port is set directly: the blocked layouts walk the input count on both sides.
  c->in_ports.resize(static_cast<size_t>(n));
  c->out_ports.resize(1);
  c->devices.resize(1);
  for (int i = 0; i < n; ++i) c->in_ports[i].set(0, i);
  c->out_ports[0].set(0, 0);
  c->devices[0] = Device(DEV_UT, 1);
}

void print_indices(const CComp* c) {
  std::printf("the devices in this twiddle are: \n");
  for (int k = 0; k < c->get_num_devices(); ++k) std::printf("[%d]=%d\n", k, c->devices[k].index);
}

// The first n/2 devices, rounded down, get index 1, and a device k after them gets k + 10. For n =
// 5 the indices are 1 1 12 13 14; for n = 1 there is no first half and the only index is 10.
void build_half_twiddle(CComp* c, int n) {
  trace_format("Creating HalfTwiddle Component\n");
  one_device_per_port(c, n);
  for (int k = 0; k < n; ++k) {
    if (k < n / 2) {
      // Two plain numbers are a size and an index and give a device of kind T; a DEV_ constant in
      // first place, as in the other builders, is a kind followed by a size.
      c->devices[k] = Device(1, 1);
      trace_format("created I\n");
    } else {
      c->devices[k] = Device(1, k + 10);
    }
  }
  if (tracing()) {
    std::printf("the half twiddle comp has %d devices\n", n);
    print_indices(c);
  }
}

void build_permutation(CComp* c, const std::string& text, int position) {
  trace_format("Creating new comp for a PERMUTATION!!%s\n", text.c_str());
  std::vector<int> vp = read_permutation_literal(text, position);
  std::printf("returned from st_to_perm_vector \n");
  int m = static_cast<int>(vp.size());
  if (tracing()) {
    std::printf("\t\t\tGOT THIS VECTOR YEAH\n");
    for (int i = 0; i < m; ++i) std::printf("[%d] %d\n", i, vp[i]);
  }
  c->in_ports.resize(static_cast<size_t>(m));
  c->out_ports.resize(static_cast<size_t>(m));
  c->devices.resize(static_cast<size_t>(m));
  c->set_inport_std();
  for (int j = 0; j < m; ++j) {
    c->devices[j] = Device(DEV_PERM, 1);
    // Input j goes to device j while output j takes device vp[j], so the reordering lies in the
    // outputs alone: "(2,3),4" puts the outputs on devices 0 2 1 3.
    c->out_ports[j].set(vp[j], 0);
  }
}

void build_twiddle(CComp* c, const std::string& text, int position) {
  int n = read_twiddle_count(text, position);
  one_device_per_port(c, n);
  for (int k = 0; k < n; ++k) c->devices[k] = Device(1, k);
}

}  // namespace

const char* sized_kind_name(Node_Type kind) {
  switch (kind) {
    case NT_I: return "I";
    case NT_U: return "U";
    case NT_UT: return "UT";
    case NT_BUTT_MATRIX: return "B";
    case NT_HALF_TWIDDLE: return "H";
    default: return "?";
  }
}

int read_twiddle_count(const std::string& text, int position) {
  // The count is what stands before the last comma; the rest is only shown.
  size_t comma = text.rfind(',');
  std::string count_text = comma == std::string::npos ? text : text.substr(0, comma);
  std::string second_text = comma == std::string::npos ? text : text.substr(comma + 1);
  // "8,2,3" leaves "8,2" here, which reads as 8; a text such as "x" reads as 0 and is refused
  // below. The long long keeps a huge count intact for the message.
  long long count = read_long(count_text);
  check_term_size("T", count, position, "count");
  int n = static_cast<int>(count);
  chatter_format("Creating ccomp for twiddle\n");
  chatter_format("the st: %s  n_st:  %s\n", count_text.c_str(), second_text.c_str());
  chatter_format("setting all ports to size: %d\n", n);
  return n;
}

void reject_term(const std::string& what, int position) {
  fatal_with_detail("ERROR: " + what + ". Good bye.\n", formula_error_detail(what, position));
}

void check_term_size(const std::string& kind, long long value, int position, const char* noun, long long lowest) {
  if (value >= lowest && value <= kMaxComponentPorts) return;
  reject_term(format("%s term with %s %lld: %ss must be from %lld to %lld", kind.c_str(), noun, value, noun,
                     lowest, kMaxComponentPorts),
              position);
}

bool fits_index(double value) {
  if (!std::isfinite(value)) return false;
  // Cutting the fraction first lets 2147483647.5 pass, since the later cast gives 2147483647. The
  // test matters because casting a value outside the int range is undefined.
  double t = std::trunc(value);
  return t >= -2147483648.0 && t <= 2147483647.0;
}

void wrap_component(CComp* wrapper, CComp* inner) {
  wrapper->devices.assign(1, Device());
  wrapper->devices[0].desc = inner;
  trace_format("Created devices..\n");
  wrapper->in_ports.resize(static_cast<size_t>(inner->number_of_input_ports()));
  wrapper->out_ports.resize(static_cast<size_t>(inner->number_of_output_ports()));
  wrapper->set_allports_std_U();
}

// The first switch refuses bad kinds and sizes before anything is allocated; the second one
// builds. The opening trace line says "type: I" whatever the kind is.
CComp::CComp(Node_Type kind, int size, int position) {
  trace_format("Creating new comp type: I size: %d\n", size);
  switch (kind) {
    case NT_I:
    case NT_HALF_TWIDDLE:
      check_term_size(sized_kind_name(kind), size, position);
      break;
    case NT_U:
    case NT_UT:
      // Size 0 is the unit of an empty matrix column or row; the factory rejects it for terms.
      check_term_size(sized_kind_name(kind), size, position, "size", 0);
      break;
    case NT_BUTT_MATRIX:
      if (size < 2 || size > kMaxButterflySize || size % 2 != 0) {
        reject_term(format("B term with size %d: butterfly sizes must be even, from 2 to %lld", size,
                           kMaxButterflySize),
                    position);
      }
      break;
    default:
      fatal("ERROR: Component creator was called for a type note recognized. Exiting\n");
  }
  switch (kind) {
    case NT_I: build_identity(this, size); break;
    case NT_U: build_fan_out(this, size); break;
    case NT_UT: build_fan_in(this, size); break;
    case NT_HALF_TWIDDLE: build_half_twiddle(this, size); break;
    case NT_BUTT_MATRIX:
      trace_format("Creating ButterflyMatrix Component\n");
      wrap_component(this, create_butterflymatrix_components(size));
      break;
    default: break;
  }
  vert = true;
  ++component_store().created;
}

CComp::CComp(DST_Type type, int size, int position) {
  trace_format("Creating new comp type DST: %d size: %d\n", static_cast<int>(type), size);
  check_term_size(st_dev_type(DST_to_Dev(type)), size, position);
  in_ports.resize(static_cast<size_t>(size));
  out_ports.resize(static_cast<size_t>(size));
  // A transform is one device of the full size, with port i on its pin i.
  devices.assign(1, Device(DST_to_Dev(type), size));
  set_allports_std();
  vert = true;
  ++component_store().created;
}

CComp::CComp(Node_Type kind, std::string text, int position) {
  trace_format("Creating Component\n");
  switch (kind) {
    case NT_PERM: build_permutation(this, text, position); break;
    case NT_TWIDDLE: build_twiddle(this, text, position); break;
    case NT_MATRIX:
      trace_format("Creating Matrix Component\n");
      wrap_component(this, matrix_components(text, position));
      break;
    default:
      fatal("ERROR: Component creator was called for a text type not recognized. Exiting\n");
  }
  vert = true;
  std::printf("returning from  ccomps.. \n");
  ++component_store().created;
}

// The kind is not looked at: a list of numbers makes a diagonal whichever kind is passed. Unlike
// the other constructors this one leaves component_store().created alone, and the tests expect
// that.
CComp::CComp(Node_Type, const std::vector<float>* values, int position) {
  trace_format("Creating a diagonal component\n");
  long long count = static_cast<long long>(values->size());
  // Tested apart from the size check so that an empty list gets its own wording.
  if (count == 0) reject_term("G term with no values: a diagonal needs at least one value", position);
  check_term_size("G", count, position, "value count");
  for (long long k = 0; k < count; ++k) {
    double value = (*values)[static_cast<size_t>(k)];
    if (!fits_index(value)) {
      reject_term(format("G term with value %g at position %lld: values must be finite and fit an int", value,
                         k + 1),
                  position);
    }
  }
  int m = static_cast<int>(count);
  one_device_per_port(this, m);
  // The cast drops the fraction: 0.5 becomes index 0 and -2.7 becomes -2. The loop above made sure
  // the result is in range.
  for (int k = 0; k < m; ++k) devices[k] = Device(1, static_cast<int>((*values)[k]));
  if (tracing()) {
    std::printf("the diagonal comp has %d devices\n", m);
    print_indices(this);
  }
  vert = true;
}

std::vector<float>* row_st_to_v(std::string row) {
  auto* values = new std::vector<float>();
  size_t pos = 0;
  while (true) {
    // Only the space character separates numbers. "1.5 2" gives the token "1.5", restarts at
    // offset 4 and ends with "2", after which no blank is found. A token that is not a number,
    // such as "a", still adds a 0.
    size_t start = row.find_first_not_of(' ', pos);
    if (start == std::string::npos) break;
    size_t blank = row.find(' ', start);
    size_t end = blank == std::string::npos ? row.size() : blank;
    values->push_back(static_cast<float>(read_double(row.substr(start, end - start))));
    if (blank == std::string::npos) break;
    pos = blank + 1;
  }
  if (tracing()) {
    std::printf("Interpreted this row:");
    for (float f : *values) std::printf("%f\t", f);
    std::printf("\n");
  }
  return values;
}
