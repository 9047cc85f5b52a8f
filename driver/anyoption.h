// Command-line option parser: whole-word options after one or two dashes,
// value options and flags, with values attached by "=" or given as the next word.
#ifndef VEXA_DRIVER_ANYOPTION_H_
#define VEXA_DRIVER_ANYOPTION_H_

#include <vector>

/// A word the parser could not use as it stands, for the caller to warn about.
struct OptionProblem {
  enum class Kind {
    kUnknownName,      ///< a dashed word that names no declared option (also "-" and "--")
    kBareWord,         ///< a word without a dash that follows no value option
    kFlagWithValue,    ///< a flag given with "=": the flag is on, the value is dropped
    kMissingValue,     ///< a value option as the last word: it stays unset
    kValueLikeOption,  ///< the next word taken as a value starts with a dash and is no number
  };
  Kind kind;
  /// The command-line word at fault (for kValueLikeOption: the value).
  int word;
  /// The declared entry concerned, or -1 for kUnknownName and kBareWord.
  int option;
};

/// Frees every value text ever handed out, for a process that parses many command lines.
void release_option_texts();

/// Parser of the command line; value texts it returns stay valid until the process ends.
class AnyOption {
 public:
  /// Creates the tables (room for 10 names); ends the process with status 0 when memory fails.
  AnyOption();
  /// Releases the tables, never the value texts.
  ~AnyOption();
  AnyOption(const AnyOption&) = delete;
  AnyOption& operator=(const AnyOption&) = delete;

  /// Turns single-dash words into whole-word options (the only mode the tool uses).
  void noPOSIX();
  /// Whether single-dash words are one-character clusters.
  bool POSIX() const;

  /// Declares a value option; `name` must outlive the parser.
  void setOption(const char* name);
  /// Declares a flag; `name` must outlive the parser.
  void setFlag(const char* name);

  /// Stores the words and parses them.
  void processCommandArgs(int argc, char** argv);

  /// Value text of a declared name, or null when not met, met without value or undeclared.
  const char* getValue(const char* name);
  /// True exactly when the flag `name` was given.
  bool getFlag(const char* name);

  // The fields are plain data, as the parser's state is its interface for tests.
  /// Number of command-line words, the program name included.
  int argCount = 0;
  /// The command-line words, borrowed.
  char** argWords = nullptr;
  /// Entries in each of the three option tables.
  int optionCapacity = 10;
  /// Declared names, borrowed, in declaration order.
  const char** optionNames = nullptr;
  /// Kind of each declared name: value option or flag (0 marks an empty entry).
  int* optionKinds = nullptr;
  /// Value-table entry of each declared name (-1 for an empty entry).
  int* optionSlots = nullptr;
  /// Number of declared names.
  int optionCount = 0;
  /// One value text per slot, null until met; made at the first parse or look-up.
  char** valueTexts = nullptr;
  /// Number of value slots handed out.
  int slotCount = 0;
  /// Lines of the usage block (room for 3).
  const char** usageLines = nullptr;
  /// Number of usage lines.
  int usageLineCount = 0;
  /// The command-line words have been handed over.
  bool commandSet = false;
  /// The option tables exist; destruction releases them only then.
  bool tablesAllocated = false;
  /// Single-dash words are one-character option clusters.
  bool posixMode = true;
  /// Problems print the usage block.
  bool autoUsage = true;
  /// Option prefix.
  char prefixChar = '-';
  /// Long-option prefix.
  char longPrefix[3] = {'-', '-', '\0'};
  /// Separates a name from an attached value.
  char equalsChar = '=';
  /// The value table exists.
  bool valueStoreReady = false;
  /// The usage block has not been printed yet.
  bool usagePending = true;
  /// Every word the parse could not use as it stands, in command-line order.
  std::vector<OptionProblem> problems;

 private:
  /// Sets the start state for 10 names.
  void init();
  /// Sets the start state for `maxOptions` names and creates the tables.
  void init(int maxOptions, int maxCharOptions);
  /// Creates the option and usage-line tables; false when memory fails.
  bool alloc();
  /// Declares `name` of `kind` and hands it the next slot.
  void addOption(const char* name, int kind);
  /// Doubles the option tables; false when memory fails.
  bool doubleOptStorage();
  /// Makes the value table ready; false when nothing was declared.
  bool valueStoreOK();
  /// Stores the words.
  void useCommandArgs(int argc, char** argv);
  /// Parses the stored words.
  void processCommandArgs();
  /// Splits "name=value"; answers the index of a value option that takes the next word, or -1.
  int parseGNU(const char* text);
  /// Index of the value option `name`, or -1 (turning a flag on, or printing the usage block).
  int matchOpt(const char* name);
  /// Puts a copy of `text` into the slot of `name`; false when undeclared.
  bool setValue(const char* name, const char* text);
  /// Turns the flag `name` on; false when undeclared.
  bool setFlagOn(const char* name);
  /// Whether the slot of `name` holds "true".
  bool findFlag(const char* name);
  /// Prints the usage block, once.
  void printUsage();
  /// Notes a problem with word `word`.
  void noteProblem(OptionProblem::Kind kind, int word, int option = -1);
  /// Index of the declared name `name` of `kind`, or -1.
  int findDeclared(const char* name, int kind) const;
  /// The word being parsed, for the problems found on the way.
  int currentWord = 0;
  /// Whether problems print the usage block.
  bool USAGE() const;
  /// Whether the words have been handed over.
  bool CommandSet() const;
  /// Releases the tables, never the value texts.
  void cleanup();
};

#endif  // VEXA_DRIVER_ANYOPTION_H_
