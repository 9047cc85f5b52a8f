// Command-line option parser: whole-word options after one or two dashes,
// value options and flags, with values attached by "=" or given as the next word.
#ifndef VEXA_DRIVER_ANYOPTION_H_
#define VEXA_DRIVER_ANYOPTION_H_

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
  int argCount = 0;
  char** argWords = nullptr;
  int optionCapacity = 10;
  const char** optionNames = nullptr;
  int* optionKinds = nullptr;
  int* optionSlots = nullptr;
  int optionCount = 0;
  char** valueTexts = nullptr;
  int slotCount = 0;
  const char** usageLines = nullptr;
  int usageLineCount = 0;
  bool commandSet = false;
  bool tablesAllocated = false;
  bool posixMode = true;
  bool autoUsage = true;
  char prefixChar = '-';
  char longPrefix[3] = {'-', '-', '\0'};
  char equalsChar = '=';
  bool valueStoreReady = false;
  bool usagePending = true;

 private:
  void init();
  void init(int maxOptions, int maxCharOptions);
  bool alloc();
  void addOption(const char* name, int kind);
  bool doubleOptStorage();
  bool valueStoreOK();
  void useCommandArgs(int argc, char** argv);
  void processCommandArgs();
  int parseGNU(const char* text);
  int matchOpt(const char* name);
  bool setValue(const char* name, const char* text);
  bool setFlagOn(const char* name);
  bool findFlag(const char* name);
  void printUsage();
  bool USAGE() const;
  bool CommandSet() const;
  void cleanup();
};

#endif  // VEXA_DRIVER_ANYOPTION_H_
