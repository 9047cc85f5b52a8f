/*
 * Turns one token of a formula into a term node or an operator node, and prints the line that
 * describes a node. read_term chooses a reader by the token's first character; sized terms run
 * their brace text through read_int, while text terms store it as written. Among these readers
 * only the transform reader can return a failure, and read_operator reports an unfamiliar word as
 * an unknown operation inside an ordinary node. Trace output is interleaved with the reading, so
 * the order of the print calls is part of what the tests compare.
 */
#include "expression/term_reader.h"

#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>

#include "util/string_funcs.h"
#include "util/trace.h"

namespace {

// The number a sized term's kind had in the traces ("Type = 6").
constexpr int kFanOutNumber = 6, kFanInNumber = 7, kButterflyNumber = 10, kHalfTwiddleNumber = 11;

// The identity printed for a node in the traces; it only needs to look like the others.
std::string node_id(int position) { return format("%llx", 0x5a1000000000ull + 0x40ull * (position + 1)); }

// A text term, with its reader's lines: what it read (at every level for a twiddle, unless the run is
// silent) and what it made.
template <class Term>
TermNode text_term(std::string text, int position, const char* reading, const char* created) {
  // A twiddle's line hangs on chatter() and so appears in an ordinary run too; the other text
  // terms print theirs only while tracing.
  if (std::is_same_v<Term, TwiddleTerm> ? chatter() : tracing()) std::printf("%s%s\n", reading, text.c_str());
  trace_format("EQ_NODE CREATOR: Created Perm or Twiddle with st: %s\n", text.c_str());
  // The text is moved into the node here, so the two lines that print it have to come first.
  TermNode term{Term{std::move(text)}, position};
  if (tracing()) {
    std::printf("%s\n", created);
    print_node(term);
  }
  return term;
}

// I_{n}.
TermNode read_identity(const std::string& token, int position) {
  // "I_{8}" gives "8" and then 8. A minus sign survives: "I_{-4}" makes a term of size -4.
  int size = read_int(brace_parameter(token));
  trace_format("READING I->%d\nCREATED AN I NODE: %d\n", size, size);
  TermNode term{IdentityTerm{size}, position};
  if (tracing()) {
    std::printf("this is the node=====\n");
    print_node(term);
  }
  return term;
}

// DFT_{n}, DHT_{n}, DCT_{n}: the second letter of the name before "_" picks the transform.
Result<TermNode> read_transform(const std::string& token, int position) {
  // "DFT_{2}" splits into "DFT" and "{2}". With no underscore the whole token serves as both name
  // and rest, so "DCT{8}" still has C as its second letter and 8 as its size.
  size_t underscore = token.find('_');
  std::string name = token.substr(0, underscore);
  std::string rest = underscore == std::string::npos ? token : token.substr(underscore + 1);
  int size = read_int(brace_parameter(rest));
  // A one-letter name, as in "D_{4}", yields the null character, which matches no branch below and
  // ends in the failure. The comparison is case-sensitive, so "Dft_{4}" fails as well.
  char letter = name.size() > 1 ? name[1] : '\0';
  Transform transform;
  if (letter == 'F') {
    transform = Transform::kDft;
  } else if (letter == 'H') {
    transform = Transform::kDht;
  } else if (letter == 'C') {
    transform = Transform::kDct;
  } else {
    return formula_failure(kLexicalError, "transform term \"" + excerpt(token, 60) + "\" names no DFT, DHT or DCT",
                           position);
  }
  trace_format("READING DST->%s-->%d\n", name.c_str(), size);
  return TermNode{TransformTerm{transform, size}, position};
}

// B_{n}, H_{n}, U_{n} and UT_{n}, told apart by their first two letters.
TermNode read_unit(const std::string& token, int position) {
  int size = read_int(brace_parameter(token));
  TermNode term;
  term.position = position;
  // This start value belongs to the last branch below, which sets no number of its own.
  int number = kFanOutNumber;
  // B and H decide on the first letter alone: "BT_{4}" is a butterfly of size 4 and "HT{2}" a half
  // twiddle of size 2. Only the U tokens look at the second letter. The token must not be empty.
  if (token[0] == 'B') {
    term.value = ButterflyTerm{size};
    number = kButterflyNumber;
  } else if (token[0] == 'H') {
    term.value = HalfTwiddleTerm{size};
    number = kHalfTwiddleNumber;
  } else if (token.size() > 1 && token[1] == 'T') {
    term.value = FanInTerm{size};
    number = kFanInNumber;
  } else {
    term.value = FanOutTerm{size};
  }
  if (tracing()) {
    // No newline ends this text, so the next print continues the same line. The identity there is
    // computed from the position, not from memory: position 5 adds 0x40 * 6 and prints
    // 5a1000000180, the same in every run.
    std::printf("Type = %d\nCREATED AN U NODE ", number);
    std::printf("CREATED A U TYPE NODE SIZE [%d] WITH ADDRESS [%s]\n", size, node_id(position).c_str());
    print_node(term);
  }
  return term;
}

// [(2,3),4]: the text between the brackets.
TermNode read_permutation(const std::string& token, int position) {
  // For "[(2,3),4]" the bracket is found at index 8, and the 7 characters from index 1 give
  // "(2,3),4". Without a closing bracket everything after the first character is kept.
  size_t close = token.find(']', 1);
  std::string text = close == std::string::npos ? token.substr(1) : token.substr(1, close - 1);
  return text_term<PermutationTerm>(std::move(text), position, "GET_PERMUTATION: READING permutation->",
                                    "GET_PERMUTATION: CREATED A NODE FOR PERM:");
}

// Matrix and diagonal terms share these trace labels, so in a trace only the closing print_node
// line tells them apart.
template <class Term>
TermNode read_text_parameter(const std::string& token, int position) {
  return text_term<Term>(brace_parameter(token), position, "GET_DIAGONAL OR MATRIX: READING matrix->",
                         "GET_DIAGONAL OR MATRIX: CREATED A NODE FOR PERM:");
}

}  // namespace

std::string formula_error_detail(const std::string& what, int position) {
  std::string line = "vexa_gl: " + what;
  // Positions count from 0 and the message counts from 1: position 6 prints as character 7. A
  // negative position means that none is known and leaves the suffix out.
  if (position >= 0) line += format(" at character %d of the formula", position + 1);
  return line;
}

// Braces are not matched in pairs: "M{a{b}c}" gives "a{b". Without "{" the text starts at the
// token's first character, so "I8}" gives "I8"; without a later "}" it runs to the end. "I_{}"
// gives the empty text.
std::string brace_parameter(const std::string& token) {
  size_t open = token.find('{');
  size_t start = open == std::string::npos ? 0 : open + 1;
  size_t close = token.find('}', start);
  if (close == std::string::npos) return token.substr(start);
  return token.substr(start, close - start);
}

// The tokenizer uses this set to decide that a token ends at "}". Keep it in step with the cases
// of read_term: a letter added only here would fall to the default there and be read as a
// permutation.
bool is_term_letter(char c) {
  switch (c) {
    case 'B': case 'D': case 'G': case 'H': case 'I': case 'M': case 'T': case 'U':
      return true;
  }
  return false;
}

Result<TermNode> read_term(const std::string& token, int position) {
  switch (token.empty() ? '\0' : token[0]) {
    case 'I': return read_identity(token, position);
    case 'D': return read_transform(token, position);
    case 'B': case 'H': case 'U': return read_unit(token, position);
    case 'T':
      return text_term<TwiddleTerm>(brace_parameter(token), position, "TWIDDLE: READING TWIDDLE->",
                                    "GET_TWIDDLE: CREATED A NODE FOR TWIDDLE:");
    case 'M': return read_text_parameter<MatrixTerm>(token, position);
    case 'G': return read_text_parameter<DiagonalTerm>(token, position);
    // "[" has no case of its own and arrives here.
    default: return read_permutation(token, position);
  }
}

OperatorNode read_operator(const std::string& token, int position) {
  // The search starts behind the backslash. In "\otimes " the blank is at index 7, so the word is
  // the 6 characters "otimes".
  size_t blank = token.find(' ', 1);
  std::string word = blank == std::string::npos ? token.substr(1) : token.substr(1, blank - 1);
  trace_format("READING op->[%s]\n", word.c_str());
  OperatorNode op{Operation::kUnknown, position, token};
  // Words must match exactly; "Otimes" or "otimesI_{4}" leaves kUnknown in place. The node keeps
  // the raw token, so a caller can still quote it.
  if (word == "osum") op.op = Operation::kDirectSum;
  if (word == "otimes") op.op = Operation::kKron;
  if (word == "times") op.op = Operation::kMult;
  if (tracing()) {
    std::printf("CREATED A NODE FOR OPERATION:[%d]\n", static_cast<int>(op.op));
    print_node(op);
  }
  return op;
}

void print_node(const TermNode& term) {
  struct Printer {
    void operator()(const IdentityTerm& t) { std::printf("Eq_Node: Type I: Size %d\n", t.size); }
    void operator()(const TransformTerm& t) {
      // The transform is printed as its enum number, 2 for a DCT, so reordering the enum would
      // change this output.
      std::printf("Eq_Node: Type Transform: DST: Type %d, Size %d\n", static_cast<int>(t.transform), t.size);
    }
    void operator()(const PermutationTerm& t) { std::printf("Eq_Node: Type Perm: %s\n", t.text.c_str()); }
    // Twiddles print the same "Type Perm" label as permutations.
    void operator()(const TwiddleTerm& t) { std::printf("Eq_Node: Type Perm: %s\n", t.text.c_str()); }
    void operator()(const FanOutTerm& t) { std::printf("Eq_Node: Type U, size: %d\n", t.size); }
    void operator()(const FanInTerm& t) { std::printf("Eq_Node: Type UT, size: %d\n", t.size); }
    void operator()(const MatrixTerm& t) { std::printf("Eq_Node: Type Matrix, %s\n", t.text.c_str()); }
    void operator()(const DiagonalTerm& t) { std::printf("Eq_Node: Type Diagonal, %s\n", t.text.c_str()); }
    void operator()(const ButterflyTerm& t) { std::printf("Eq_Node: Type ButtMatrix, %d\n", t.size); }
    // std::visit needs an overload for every alternative, so this empty one is what keeps the half
    // twiddle silent.
    void operator()(const HalfTwiddleTerm&) {}
  };
  std::visit(Printer{}, term.value);
}

void print_node(const OperatorNode& op) { std::printf("Eq_Node: Type Operation: %d\n", static_cast<int>(op.op)); }
