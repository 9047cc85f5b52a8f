/*
 * Supplies the tool's help text and version line as strings. Neither function prints or ends the
 * process; each returns a text that already closes with a newline, so a caller should not add
 * another. The help is a single fixed literal, while the version line is put together from the
 * VEXA_VERSION macro. Nothing here ties the help to the code it describes, so a changed option,
 * default or output file has to be changed in the text by hand.
 */
#include "driver/help.h"

#ifndef VEXA_VERSION
// Used when the build does not define the macro, so that the file still compiles. A build that
// sets it must supply a quoted string, because version_text appends it to a std::string; a bare
// number such as 2.5 would not compile.
#define VEXA_VERSION "unknown"
#endif

// Option names have to be spelled here exactly as they are declared, because AnyOption compares
// whole names including case: "-Exp" does not reach "exp". The formulas in the examples must
// follow the grouping rule stated in the text. Without its parentheses, the first -exp example
// would group from the left and multiply T_{4,2}, with 4 ports, by a single DFT_{2}, with 2.
std::string help_text() {
  // A raw literal keeps the backslashes of the formula language: in an ordinary string the start
  // of \times would become a tab. Line breaks and blanks are output as they stand, so "Usage"
  // follows the opening parenthesis directly to avoid an empty first line, and option descriptions
  // are padded with blanks to start after 18 characters. The text may hold quotes and parentheses,
  // but a closing parenthesis directly followed by a double quote would end the literal early.
  return R"(Usage: vexa_gl -exp FORMULA -name NAME [options]
       vexa_gl -type CT|GS|S|TS|P -size N -name NAME [options]
       vexa_gl -sr -type TYPE -size BOUND -name NAME
       vexa_gl -help | --version

Turns an FFT formula over structured sparse matrices into a data-flow graph of
operations in stages and levels, removes the nodes that only route data, and
writes the graph as an xfig drawing and as graph and stage files for METIS.

Options (one or two dashes; a value follows as the next word or after "="):
  -exp FORMULA    the formula to process, as one word (quote it); wins over -type
  -exp @FILE      read the formula from FILE (-exp - : from standard input); there
                  line ends and tabs count as blanks
  -type T         build the formula: CT Cooley-Tukey, GS Gentleman-Sande,
                  S Stockham, TS transposed Stockham, P Pease (no default)
  -size N         transform size for -type, rounded down to a power of two
  -name NAME      base name of the output files (required)
  -weights FILE   weight table to price the vertices (default: ./weight.def)
  -d LEVEL        trace level; anything but 0 traces to standard output and
                  pauses six times for a number on standard input (default: 0)
  -q              no progress lines on standard error (shown only on a terminal)
  -s              silent: standard output keeps only the files' lines, the
                  reports and the errors (no formula echo, no tables; -d
                  traces all the same)
  -strict         end the run (status 1) on words the options do not take,
                  instead of warning about them on standard error
  -nofig          no drawing: only the graph and stage files (for large graphs)
  -sr             size series: builds size 16 when BOUND is 16 or more
  -h, -help       this text
  --version       the version
  -parts K        partition the graph into K parts (structured mappings or
                  METIS, repaired and refined, every stage balanced);
                  writes NAME.gph.part.K
  -tol PCT        load tolerance of -parts and -top in percent (default: 5)
  -totalbal       with -parts, balance only the total load, not every stage
  -refine R       refinement passes: kl swaps, fm moves, both (default), none
  -obj O          what refinement minimises: cut (default) or vol, the
                  communication volume (with -top: the mapped cost)
  -metis5         write NAME.gph in the form METIS 5 reads
  -top FILE       map the graph onto the chip topology in FILE (Scotch, or the
                  best -parts result placed onto the elements; refined)
  -sa             refine the partition or mapping by simulated annealing:
                  -tm start temperature (0 or absent: from the start mapping),
                  -cf cooling factor (0.9), -tsteps temperature steps (100),
                  -stop steps without a new best (30); for these, 0 means
                  the default; -pert move: 0 one vertex, 1 swap two, 2 a vertex
                  to a neighbour's element (absent: 2)
  -rnd            start the partition or mapping at random
  -res FILE       schedule on the units of the resource file: NAME.sch
  -pre            with -res, also run more scheduling passes (never longer)
  -stream         with -res, overlap transforms in a modulo schedule (NAME.sch
                  holds one period)
  -glut           also write NAME.html, the interactive view of the graph
  -gadelta -gaavg settings of an engine this tool does not have; stored only

Formula language (terms joined by operators; an operator is followed by a blank):
  I_{n}                     identity of size n
  DFT_{n} DHT_{n} DCT_{n}   Fourier, Hartley or cosine transform block of n points
  T_{n,x}                   twiddle diagonal of n multipliers
  H_{n}                     half twiddle: the first n/2 multipliers trivial
  G{v1 v2 ...}              diagonal with the given values
  [(a,b,...),(c,...),n]     permutation of n positions in cycle notation, 1-based
  U_{n}  UT_{n}             fan-out to n outputs, fan-in of n inputs
  B_{n}                     butterfly matrix (n even)
  M{(r11 r12 ...)(r21 ...)} explicit matrix, row by row
  X \times Y                matrix product: Y acts first, then X
  X \otimes Y               Kronecker (tensor) product
  X \osum Y                 direct sum: X on the first ports, Y on the rest
  All operators have the same precedence and group from the left.

Examples:
  vexa_gl -type CT -size 8 -name ct8
  vexa_gl -exp 'T_{4,2} \times (DFT_{2} \osum DFT_{2})' -name twiddle
  vexa_gl -exp 'DHT_{4}' -name hartley -weights costs.def

Files written in the current directory (NAME may hold a directory part):
  NAME.fig   the drawing, FIG 3.2
  NAME.gph   the METIS graph file
  NAME.stg   one line per vertex: stage, kind, size, partition
  NAME.gph.part.K, NAME.sch, NAME.html   with -parts or -top, -res, -glut
The METIS files are written only when every vertex has a weight in the weight
table: lines "INPUT w", "OUTPUT w", "ROOT w", "U w", "UT w", "T w" and
"DFT n w", "DHT n w", "DCT n w" for blocks of n points. The table is read from
FILE given with -weights, otherwise from weight.def in the current directory;
an example is installed as share/vexa_gl/weight.def, with the examples of
topology and resource files in share/vexa_gl/examples.

Exit status: 0 when every file was written, 1 on any error.
)";
}

// The first part is made a std::string because two plain literals cannot be joined with +. With
// the fallback macro the result is "vexa_gl unknown" and a newline.
std::string version_text() { return std::string("vexa_gl ") + VEXA_VERSION + "\n"; }
