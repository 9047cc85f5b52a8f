/*
 * Turns single tokens of a formula into nodes. `create_term_node` looks at the first character and
 * hands the token to a reader, which cuts out the parameter text, converts it if a number is
 * wanted, and calls the `Eq_Node` constructor whose argument types fit the kind. The token's
 * position is stamped on the node afterwards. Readers and constructors write trace lines as they
 * go, so their order of calls is visible in the output. A transform with an unknown letter ends
 * the run instead of yielding a node.
 */
#include "expression/eq_node.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "util/console.h"
#include "util/string_funcs.h"
#include "util/trace.h"

namespace {

// The standard-output line of every lexical error of a formula.
const char kLexicalError[] = "Unrecognized operator or operations in expression. Good bye.\n";

}  // namespace

// Positions are 0-based inside the program and 1-based in the message: position 6 reads "at
// character 7". A negative position drops that part. The result carries no line end.
std::string formula_error_detail(const std::string& what, int position) {
  std::string line = "vexa_gl: " + what;
  if (position >= 0) line += format(" at character %d of the formula", position + 1);
  return line;
}

// Tolerates missing braces: without "{" the text starts at the token's beginning, so "I8}" gives
// "I8", and without "}" it runs to the end. Braces are not paired; "M{a{b}c}" gives "a{b".
std::string brace_parameter(const std::string& token) {
  size_t open = token.find('{');
  size_t start = open == std::string::npos ? 0 : open + 1;
  size_t close = token.find('}', start);
  if (close == std::string::npos) return token.substr(start);
  return token.substr(start, close - start);
}

DST::DST(DST_Type t, int s) {
  set_type(t);
  set_size(s);
}

std::string DST::get_info() const { return format("DST: Type %d, Size %d", type, size); }

// The argument serves only to select this overload. `Eq_Node(NT_I)` is therefore a
// right-parenthesis marker, while a plain int such as `Eq_Node(5)` makes an identity term.
Eq_Node::Eq_Node(Node_Type) : type(NT_RIGHT_PAR) {
  trace_format("EQ_NODE CREATOR: Create right-par");
}

Eq_Node::Eq_Node(Node_Type kind, std::string text)
    : perm(std::move(text)) {
  // Kinds outside these three are replaced by the diagonal kind without any message, so `NT_UT`
  // with a text becomes `NT_DIAGONAL`.
  if (kind == NT_PERM || kind == NT_TWIDDLE || kind == NT_MATRIX) {
    type = kind;
  } else {
    type = NT_DIAGONAL;
  }
  // Prints the member `perm`, because `text` was moved from in the initialiser list.
  if (tracing()) {
    std::fputs("EQ_NODE CREATOR: Created Perm or Twiddle with st: ", stdout);
    std::fputs(perm.c_str(), stdout);
    std::fputs("\n", stdout);
  }
}

// The code is kept as an int in `value`, -1 for an unknown word, and `get_operation_type` casts it
// back.
Eq_Node::Eq_Node(Operation_Type op)
    : type(NT_OPERATION), value(op) {}

// The size goes into `dst`; `value` stays 0, so `get_I_size` does not give a transform's size.
Eq_Node::Eq_Node(DST_Type t, int size)
    : type(NT_TRANSFORM), dst(t, size) {}

// The kind is stored unchecked. The trace text has no line end, so the next output continues on
// the same line.
Eq_Node::Eq_Node(Node_Type kind, int size)
    : type(kind), value(size) {
  trace_format("Type = %d\nCREATED AN U NODE ", static_cast<int>(kind));
}

Eq_Node::Eq_Node(int size) : type(NT_I), value(size) {
  trace_format("CREATED AN I NODE: %d\n", size);
}

// Twiddles print under the Perm label, and right-parenthesis and half-twiddle nodes print nothing.
// With no default branch, a new kind needs its own case here to be described.
void Eq_Node::print() const {
  switch (type) {
    case NT_I:
      std::printf("Eq_Node: Type I: Size %d\n", value);
      break;
    case NT_TRANSFORM:
      std::printf("Eq_Node: Type Transform: %s\n", dst.get_info().c_str());
      break;
    case NT_PERM:
    case NT_TWIDDLE:
      std::printf("Eq_Node: Type Perm: %s\n", perm.c_str());
      break;
    case NT_OPERATION:
      std::printf("Eq_Node: Type Operation: %d\n", value);
      break;
    case NT_U:
      std::printf("Eq_Node: Type U, size: %d\n", value);
      break;
    case NT_UT:
      std::printf("Eq_Node: Type UT, size: %d\n", value);
      break;
    case NT_BUTT_MATRIX:
      std::printf("Eq_Node: Type ButtMatrix, %d\n", value);
      break;
    case NT_MATRIX:
      std::printf("Eq_Node: Type Matrix, %s\n", perm.c_str());
      break;
    case NT_DIAGONAL:
      std::printf("Eq_Node: Type Diagonal, %s\n", perm.c_str());
      break;
    case NT_RIGHT_PAR:
    case NT_HALF_TWIDDLE:
      break;
  }
}

// No range check takes place: "I_{-4}" gives size -4, and text that is not a number, as in
// "I_{x}", gives 0.
std::unique_ptr<Eq_Node> get_I(std::string token) {
  int size = read_int(brace_parameter(token));
  trace_format("READING I->%d\n", size);
  auto node = std::make_unique<Eq_Node>(size);
  if (tracing()) {
    std::printf("this is the node=====\n");
    node->print();
  }
  return node;
}

std::unique_ptr<Eq_Node> get_DST(std::string token, int position) {
  // Splits at the first underscore. Without one, as in "DCT{8}", both parts are the whole token,
  // which still works because the letter is the second character and the size is found by its
  // braces.
  size_t underscore = token.find('_');
  std::string name = token.substr(0, underscore);
  std::string rest = underscore == std::string::npos ? token : token.substr(underscore + 1);
  int size = read_int(brace_parameter(rest));
  DST_Type kind = DST_NONE;
  // Only an upper-case second character decides: "DF_{ 3}" is a DFT, "Dft_{4}" is refused. The
  // length test covers a name like "D", which has no second character.
  char letter = name.size() > 1 ? name[1] : '\0';
  if (letter == 'F') kind = DST_DFT;
  if (letter == 'H') kind = DST_DHT;
  if (letter == 'C') kind = DST_DCT;
  if (kind == DST_NONE) {
    std::string what = "transform term \"" + excerpt(token, 60) + "\" names no DFT, DHT or DCT";
    fatal_with_detail(kLexicalError, formula_error_detail(what, position));
  }
  trace_format("READING DST->%s-->%d\n", name.c_str(), size);
  return std::make_unique<Eq_Node>(kind, size);
}

// Makes a text node, tracing the text read and the node made under the reader's own labels.
static std::unique_ptr<Eq_Node> traced_text_node(Node_Type kind, std::string text, const char* reading, const char* created) {
  // The text has to be traced before it is moved into the node below.
  if (tracing()) {
    std::fputs(reading, stdout);
    std::fputs(text.c_str(), stdout);
    std::fputs("\n", stdout);
  }
  auto node = std::make_unique<Eq_Node>(kind, std::move(text));
  if (tracing()) {
    std::fputs(created, stdout);
    std::fputs("\n", stdout);
    node->print();
  }
  return node;
}

// Takes the text between the first "[" and the next "]", so "[(2,3),4]" keeps "(2,3),4" with its
// round brackets; a missing bracket is tolerated as in `brace_parameter`.
std::unique_ptr<Eq_Node> get_permutation(std::string token) {
  size_t open = token.find('[');
  size_t start = open == std::string::npos ? 0 : open + 1;
  size_t close = token.find(']', start);
  std::string text =
      close == std::string::npos ? token.substr(start) : token.substr(start, close - start);
  return traced_text_node(NT_PERM, std::move(text), "GET_PERMUTATION: READING permutation->",
                          "GET_PERMUTATION: CREATED A NODE FOR PERM:");
}

std::unique_ptr<Eq_Node> get_twiddle(std::string token) {
  std::string text = brace_parameter(token);
  // Written at trace level 0 as well, which is why twiddles do not go through `traced_text_node`.
  chatter_format("TWIDDLE: READING TWIDDLE->%s\n", text.c_str());
  auto node = std::make_unique<Eq_Node>(NT_TWIDDLE, std::move(text));
  if (tracing()) {
    std::printf("GET_TWIDDLE: CREATED A NODE FOR TWIDDLE:\n");
    node->print();
  }
  return node;
}

std::unique_ptr<Eq_Node> get_U(std::string token) {
  Node_Type kind = NT_U;
  // The first letter wins over the second: "BT_{4}" is a butterfly matrix and "HT{2}" a half
  // twiddle; a T in second place counts only when neither B nor H leads.
  if (token.size() > 0 && token[0] == 'B') {
    kind = NT_BUTT_MATRIX;
  } else if (token.size() > 0 && token[0] == 'H') {
    kind = NT_HALF_TWIDDLE;
  } else if (token.size() > 1 && token[1] == 'T') {
    kind = NT_UT;
  }
  int size = read_int(brace_parameter(token));
  auto node = std::make_unique<Eq_Node>(kind, size);
  if (tracing()) {
    std::printf("CREATED A U TYPE NODE SIZE [%d] WITH ADDRESS [%s]\n", size,
                hex_id(node.get()).c_str());
    node->print();
  }
  return node;
}

std::unique_ptr<Eq_Node> get_string_param(std::string token, Node_Type kind) {
  return traced_text_node(kind, brace_parameter(token), "GET_DIAGONAL OR MATRIX: READING matrix->",
                          "GET_DIAGONAL OR MATRIX: CREATED A NODE FOR PERM:");
}

// For "\otimes " the backslash is at 0 and the blank at 7, so the word is characters 1 to 6. The
// match is exact and case-sensitive; any other word still yields a node, with `OP_UNKNOWN` for the
// caller to detect.
std::unique_ptr<Eq_Node> get_operation(std::string token) {
  size_t slash = token.find('\\');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t blank = token.find(' ', start);
  std::string word =
      blank == std::string::npos ? token.substr(start) : token.substr(start, blank - start);
  trace_format("READING op->[%s]\n", word.c_str());
  Operation_Type op = OP_UNKNOWN;
  if (word == "osum") op = OP_DIRECT_SUM;
  if (word == "otimes") op = OP_KRON;
  if (word == "times") op = OP_MULT;
  auto node = std::make_unique<Eq_Node>(op);
  if (tracing()) {
    std::printf("CREATED A NODE FOR OPERATION:[%d]\n", node->value);
    node->print();
  }
  return node;
}

std::unique_ptr<Eq_Node> create_term_node(std::string token, int position) {
  // The reader is picked by the token's first character.
  std::unique_ptr<Eq_Node> node;
  // An empty token is mapped to a null character, which matches no case and leaves the node null,
  // like any other unlisted first character.
  switch (token.empty() ? '\0' : token[0]) {
    case 'B':
    case 'H':
    case 'U':
      node = get_U(std::move(token));
      break;
    case 'D':
      // This reader needs the position itself, since its error is raised before a node exists to
      // carry it.
      node = get_DST(std::move(token), position);
      break;
    case 'G':
      node = get_string_param(std::move(token), NT_DIAGONAL);
      break;
    case 'I':
      node = get_I(std::move(token));
      break;
    case 'M':
      node = get_string_param(std::move(token), NT_MATRIX);
      break;
    case 'T':
      node = get_twiddle(std::move(token));
      break;
    case '[':
      node = get_permutation(std::move(token));
      break;
    case '\\':
      node = get_operation(std::move(token));
      break;
  }
  if (node != nullptr) node->position = position;
  return node;
}
