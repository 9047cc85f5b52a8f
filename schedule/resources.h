// The resource file of the scheduler: which operation units each processing element has.
//
// One statement per line; '#' starts a comment that runs to the end of the line; blank lines are
// skipped; words are separated by spaces or tabs.
//
//   KIND [SIZE] UNITS LATENCY [pipelined|blocking] [on ELEMENTS]
//   transfer CYCLES
//   input rate VALUES[/CYCLES]
//   channel capacity VALUES
//
// KIND is one of DFT, DHT, DCT (transform blocks; SIZE, the block's size, follows them and only
// them), T (twiddle multipliers), U (fan-out units), UT (fan-in units), INPUT and OUTPUT (the
// terminals: they take a unit and at least one cycle like any other operation). UNITS is how many
// units of that kind an element has (0 or more); LATENCY the cycles from an operation's start to its
// result (1 or more). A pipelined unit (the default) accepts one new operation every cycle; a
// blocking unit is busy for the whole latency of each operation. ELEMENTS is one element number
// ("on 3") or a range ("on 0-3"); without "on" the line gives every element those units, and a line
// with "on" replaces it for the elements it names. A kind may be given once per element.
//
// "transfer CYCLES" is the latency of a value that crosses from one element to another: with a
// topology, the cycles per unit of channel cost between the two elements; without one, the cycles
// of every transfer. It may be left out when no value crosses elements (the default then is 0).
//
// "input rate R" (or "input rate P/Q") says how fast the transform's inputs arrive: R values per
// cycle (P values every Q cycles), one after another in vertex order; without it every input is
// there from cycle 0. "channel capacity C" lets at most C values start across one channel (from one
// element to another) per cycle; without it a channel carries any number at once.
// Numbers are decimal, at most 1000000000, with an optional sign ("+1" is 1, "-0" is 0).
#ifndef VEXA_SCHEDULE_RESOURCES_H_
#define VEXA_SCHEDULE_RESOURCES_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

/// Units of one operation kind on one element.
struct UnitSpec {
  int32_t count = 0;
  int32_t latency = 1;
  bool pipelined = true;
};

/// One "KIND [SIZE] ..." line of the file.
struct ResourceLine {
  /// Device kind number of the operation (2 DFT, 3 DHT, 4 DCT, 5 T, 7 INPUT, 8 OUTPUT, 9 U, 10 UT).
  int32_t kind = 0;
  /// Block size for DFT, DHT and DCT; 0 for the other kinds.
  int32_t size = 0;
  UnitSpec units;
  /// Elements the line applies to; `every_element` lines apply to all and yield to the others.
  bool every_element = true;
  int32_t first_element = 0;
  int32_t last_element = 0;
  /// Line number in the file, for messages.
  int32_t line = 0;
};

/// The lines of one kind and size, for look-ups by element in logarithmic time.
struct KindLines {
  /// The line without "on", or -1.
  int32_t every_element = -1;
  /// Lines with "on" by their first element; their element ranges do not overlap.
  std::map<int32_t, int32_t> by_first_element;
};

/// A whole resource file.
struct Resources {
  /// Name of the file, for messages.
  std::string file_name;
  std::vector<ResourceLine> lines;
  /// Indices into `lines` by (kind, size).
  std::map<std::pair<int32_t, int32_t>, KindLines> by_kind;
  /// Cycles of a transfer between elements (per unit of channel cost with a topology).
  int32_t transfer_latency = 0;
  bool has_transfer = false;
  /// "input rate": `input_values` inputs arrive every `input_cycles` cycles; 0 values when not given.
  int32_t input_values = 0;
  int32_t input_cycles = 1;
  /// "channel capacity": values that may start across one channel per cycle; 0 when not given.
  int32_t channel_capacity = 0;
};

/// A problem found in a resource file: `message` is the line for standard output, `detail` the
/// line for standard error.
struct ResourceError {
  std::string message;
  std::string detail;
};

/// Reads the resource text `text` of the file `file_name` (used in messages) into `out`; on a
/// problem fills `error` and returns false.
bool parse_resources(const std::string& text, const std::string& file_name, Resources* out,
                     ResourceError* error);

/// Reads the resource file at `path` into `out`; on a problem (the file is missing or unreadable,
/// or its text is wrong) fills `error` and returns false.
bool read_resource_file(const std::string& path, Resources* out, ResourceError* error);

/// The units of `kind` (and `size` for transform blocks) on `element`, or null when the file gives
/// none.
const UnitSpec* find_units(const Resources& resources, int32_t element, int32_t kind, int32_t size);

/// The word of the file for a device kind number ("DFT", "T", ...), or "" for a kind it cannot name.
std::string resource_kind_word(int32_t kind);

#endif  // VEXA_SCHEDULE_RESOURCES_H_
