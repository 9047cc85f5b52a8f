// Test helpers for term components: a compact text of a leaf component's layout, and a
// symbolic run of data through a whole component tree.
#ifndef VEXA_COMPONENTS_TERM_TEST_UTIL_H_
#define VEXA_COMPONENTS_TERM_TEST_UTIL_H_

#include <algorithm>
#include <string>
#include <vector>

#include "components/ccomp.h"

namespace term_test {

/// "d.p" of every port of a side, blank-separated.
inline std::string ports_text(const std::vector<Port>& ports) {
  std::string s;
  for (const Port& p : ports) {
    if (!s.empty()) s += ' ';
    s += std::to_string(p.device) + "." + std::to_string(p.pin);
  }
  return s;
}

/// "kind/size/index" of every device ("sub" for a sub-component device), blank-separated.
inline std::string devices_text(const CComp& c) {
  std::string s;
  for (const Device& d : c.devices) {
    if (!s.empty()) s += ' ';
    if (!d.is_leaf()) {
      s += "sub";
    } else {
      s += st_dev_type(d.type) + "/" + std::to_string(d.size) + "/" + std::to_string(d.index);
    }
  }
  return s;
}

/// The whole layout: orientation, input ports, devices, output ports.
inline std::string layout(const CComp& c) {
  return std::string(c.vert ? "V" : "H") + " in=" + ports_text(c.in_ports) + " dev=" + devices_text(c) +
         " out=" + ports_text(c.out_ports);
}

inline std::string join(const std::vector<std::string>& parts) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? "+" : "") + parts[i];
  return s;
}

/// What output pin `pin` of a leaf device gives for the values on its input pins.
inline std::string leaf_value(const Device& d, const std::vector<std::string>& in, int pin) {
  std::string first = in.empty() ? "?" : in[0];
  switch (d.type) {
    case DEV_I:
    case DEV_PERM: return first;
    case DEV_U: return first + "#" + std::to_string(pin);
    case DEV_UT: return "(" + join(in) + ")";
    case DEV_T: return std::to_string(d.index) + "*" + first;
    default: return st_dev_type(d.type) + std::to_string(pin) + "(" + join(in) + ")";
  }
}

/// The values on the output ports of `c` for the values `in` on its input ports. A fan-out
/// tags copy j of x with "#j", a fan-in writes "(a+b)", a multiplier "index*x".
inline std::vector<std::string> flow(const CComp& c, const std::vector<std::string>& in) {
  std::vector<std::string> out(c.out_ports.size(), "?");
  if (c.devices.empty()) return out;
  if (c.devices[0].is_leaf()) {
    std::vector<std::vector<std::string>> pins(c.devices.size());
    for (size_t i = 0; i < c.in_ports.size(); ++i) {
      auto& v = pins[static_cast<size_t>(c.in_ports[i].device)];
      size_t p = static_cast<size_t>(c.in_ports[i].pin);
      if (v.size() <= p) v.resize(p + 1, "?");
      v[p] = in[i];
    }
    for (size_t j = 0; j < out.size(); ++j) {
      const Port& p = c.out_ports[j];
      out[j] = leaf_value(c.devices[static_cast<size_t>(p.device)], pins[static_cast<size_t>(p.device)], p.pin);
    }
    return out;
  }
  if (!c.vert) {
    // A chain: input port i enters input `pin` of the first part, output k of part j feeds input k of part j+1.
    std::vector<std::string> cur(c.devices.front().desc->in_ports.size(), "?");
    for (size_t i = 0; i < c.in_ports.size(); ++i) cur[static_cast<size_t>(c.in_ports[i].pin)] = in[i];
    for (const Device& d : c.devices) cur = flow(*d.desc, cur);
    for (size_t j = 0; j < out.size(); ++j) out[j] = cur[static_cast<size_t>(c.out_ports[j].pin)];
    return out;
  }
  std::vector<std::vector<std::string>> sub_in(c.devices.size());
  for (size_t k = 0; k < c.devices.size(); ++k) sub_in[k].assign(c.devices[k].desc->in_ports.size(), "?");
  for (size_t i = 0; i < c.in_ports.size(); ++i) {
    sub_in[static_cast<size_t>(c.in_ports[i].device)][static_cast<size_t>(c.in_ports[i].pin)] = in[i];
  }
  std::vector<std::vector<std::string>> sub_out(c.devices.size());
  for (size_t k = 0; k < c.devices.size(); ++k) sub_out[k] = flow(*c.devices[k].desc, sub_in[k]);
  for (size_t j = 0; j < out.size(); ++j) {
    out[j] = sub_out[static_cast<size_t>(c.out_ports[j].device)][static_cast<size_t>(c.out_ports[j].pin)];
  }
  return out;
}

/// The inputs x0 ... x(n-1).
inline std::vector<std::string> inputs(size_t n) {
  std::vector<std::string> v;
  for (size_t i = 0; i < n; ++i) v.push_back("x" + std::to_string(i));
  return v;
}

/// The outputs of `c` when its inputs are x0, x1, ...
inline std::vector<std::string> flow(const CComp& c) { return flow(c, inputs(c.in_ports.size())); }

}  // namespace term_test

#endif  // VEXA_COMPONENTS_TERM_TEST_UTIL_H_
