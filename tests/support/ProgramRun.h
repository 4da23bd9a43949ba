#pragma once

#include <chrono>
#include <string>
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

}  // namespace test_support
