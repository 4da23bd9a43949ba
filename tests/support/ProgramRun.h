#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace test_support {

// How a program run ended: its exit status (-1 when killed by a signal), its standard output and
// error together in the order read, and each on its own.
struct ProgramRun {
  int status = -1;
  std::string output;
  std::string standardOutput;
  std::string standardError;
  bool timedOut = false;  // killed at the deadline
};

// Runs program with arguments, standard input from /dev/null, and waits for it to end; a run still
// going at the deadline (longer in sanitizer builds) is killed.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds deadline = std::chrono::milliseconds(60000));

// A program left running beside the test, its standard output and error read as they come. The
// destructor ends it (SIGTERM, then waits).
class RunningProgram {
 public:
  // Starts program with arguments, standard input from /dev/null; check started().
  RunningProgram(const std::string& program, const std::vector<std::string>& arguments);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool started() const { return child_ > 0; }
  // Everything it wrote so far; reads what is waiting without blocking.
  const std::string& output();

 private:
  pid_t child_ = -1;
  int outputFd_ = -1;
  std::string output_;
};

// A program run at a terminal: its standard input, output and error are a pseudo-terminal that the
// test types into and reads. The destructor kills a program still running.
class TerminalProgram {
 public:
  // Starts program with arguments in a session of its own; check started().
  TerminalProgram(const std::string& program, const std::vector<std::string>& arguments);
  ~TerminalProgram();
  TerminalProgram(const TerminalProgram&) = delete;
  TerminalProgram& operator=(const TerminalProgram&) = delete;

  bool started() const { return child_ > 0; }
  void type(std::string_view bytes);
  // Whether the program has put the terminal in raw mode (no line editing, no signal keys).
  bool terminalIsRaw() const;
  // Waits for the program to end while reading its output: its exit status (-1 when killed by a
  // signal), or none when it still runs at the deadline (longer in sanitizer builds).
  std::optional<int> waitForExit(std::chrono::milliseconds deadline);
  // Everything it wrote so far.
  const std::string& output() const { return output_; }

 private:
  void readAvailable(int timeoutMilliseconds);

  pid_t child_ = -1;
  int terminal_ = -1;  // the controlling side of the pseudo-terminal
  std::string output_;
};

}  // namespace test_support
