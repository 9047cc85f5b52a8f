// Term and operator nodes of a parsed formula, and the readers that make them from tokens.
#ifndef VEXA_EXPRESSION_EQ_NODE_H_
#define VEXA_EXPRESSION_EQ_NODE_H_

#include <cstddef>
#include <memory>
#include <string>

/// Kind of a formula node.
enum Node_Type {
  NT_I = 0,
  NT_TRANSFORM = 1,
  NT_PERM = 2,
  NT_TWIDDLE = 3,
  NT_OPERATION = 4,
  NT_RIGHT_PAR = 5,
  NT_U = 6,
  NT_UT = 7,
  NT_MATRIX = 8,
  NT_DIAGONAL = 9,
  NT_BUTT_MATRIX = 10,
  NT_HALF_TWIDDLE = 11,
};

/// Operator of a formula; OP_UNKNOWN marks a word that names no operator.
enum Operation_Type {
  OP_UNKNOWN = -1,
  OP_DIRECT_SUM = 0,
  OP_KRON = 1,
  OP_MULT = 2,
};

/// Transform of a transform term; DST_NONE marks a name with no known transform letter.
enum DST_Type {
  DST_DFT = 0,
  DST_DHT = 1,
  DST_DCT = 2,
  DST_NONE = -1,
};

/// Parameters of a transform term.
struct DST {
  DST_Type type = DST_DFT;
  int size = 0;

  DST() = default;
  /// Stores both fields.
  DST(DST_Type t, int s);
  void set_type(DST_Type t) { type = t; }
  DST_Type get_type() const { return type; }
  void set_size(int s) { size = s; }
  int get_size() const { return size; }
  /// "DST: Type %d, Size %d".
  std::string get_info() const;
};

/// One node of the parsed formula: a term, an operator or the right-parenthesis marker.
struct Eq_Node {
  Node_Type type = NT_I;
  /// Size of I, U, UT, ButtMatrix and HalfTwiddle terms; code of an operator.
  int value = 0;
  /// Parameters of a transform term.
  DST dst;
  bool visited = false;
  bool isComp = false;
  /// Parameter text of Perm, Twiddle, Matrix and Diagonal terms, as written.
  std::string perm;
  /// Position of the node's token in the formula (0-based), for error details; -1 when unknown.
  int position = -1;

  /// The right-parenthesis marker, whatever the argument.
  explicit Eq_Node(Node_Type ignored);
  /// A text node: Perm, Twiddle or Matrix as given, Diagonal for any other kind.
  Eq_Node(Node_Type kind, std::string text);
  /// An operator node with that code.
  explicit Eq_Node(Operation_Type op);
  /// A transform term.
  Eq_Node(DST_Type t, int size);
  /// A U-family term (U, UT, ButtMatrix, HalfTwiddle) of that size.
  Eq_Node(Node_Type kind, int size);
  /// An identity term of that size.
  explicit Eq_Node(int size);

  Node_Type get_type() const { return type; }
  Operation_Type get_operation_type() const { return static_cast<Operation_Type>(value); }
  int get_I_size() const { return value; }
  DST_Type get_DST_type() const { return dst.type; }
  int get_DST_size() const { return dst.size; }
  std::string get_perm() const { return perm; }
  /// Writes one line describing the node to standard output.
  void print() const;
};

/// Reads an identity term ("I...").
std::unique_ptr<Eq_Node> get_I(std::string token);
/// Reads a transform term ("D..."); ends the run for a name without F, H or C, naming `position`.
std::unique_ptr<Eq_Node> get_DST(std::string token, int position = -1);
/// Reads a permutation literal term ("[...]").
std::unique_ptr<Eq_Node> get_permutation(std::string token);
/// Reads a twiddle term ("T..."); writes its reading line at every level.
std::unique_ptr<Eq_Node> get_twiddle(std::string token);
/// Reads a U, UT, butterfly-matrix or half-twiddle term.
std::unique_ptr<Eq_Node> get_U(std::string token);
/// Reads a matrix ("M") or diagonal ("G") term with its text parameter.
std::unique_ptr<Eq_Node> get_string_param(std::string token, Node_Type kind);
/// Reads an operator token (backslash, word, blank).
std::unique_ptr<Eq_Node> get_operation(std::string token);
/// Picks the reader by the token's first character and gives the node `position`, the token's start
/// in the formula (0-based, -1 when unknown); null for any other character.
std::unique_ptr<Eq_Node> create_term_node(std::string token, int position = -1);

/// The standard-error detail line for a mistake `what` at a 0-based formula position (-1: none).
std::string formula_error_detail(const std::string& what, int position);

/// The text of a term's brace parameter: after the first "{" up to the next "}".
std::string brace_parameter(const std::string& token);

#endif  // VEXA_EXPRESSION_EQ_NODE_H_
