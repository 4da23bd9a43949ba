/*
 * Starts helper programs three ways. runProgram gives standard output and standard error separate
 * pipes and reads both until the program closes them or a scaled deadline passes. RunningProgram
 * keeps one non-blocking pipe for both streams, which output drains on demand. TerminalProgram
 * runs the program under a pseudo-terminal, so tests can type into it and inspect its terminal
 * mode. Each child is reaped with waitpid: by runProgram before it returns, and by the other two
 * in waitForExit or their destructors.
 */
#include "tests/support/ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/SanitizerDeadline.h"

// Handed to the child, so it inherits the test's environment.
extern char** environ;

namespace test_support {

namespace {

// The reading ends of a started program's output: its standard error on a pipe of its own, or
// (error -1) on the output's.
struct OutputPipes {
  int output = -1;
  int error = -1;
};

// The program's name and arguments as exec takes them; valid while both live.
std::vector<char*> argumentVector(const std::string& program, const std::vector<std::string>& arguments) {
  // The exec family takes non-const pointers but does not write through them.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // exec requires a null pointer after the last argument.
  argv.push_back(nullptr);
  return argv;
}

// Starts program with standard input from /dev/null; output -1 when it could not be started.
OutputPipes spawnWithOutputPipes(const std::string& program, const std::vector<std::string>& arguments,
                                 bool separateError, pid_t& child) {
  int output[2], error[2] = {-1, -1};
  // O_CLOEXEC keeps these ends out of other children; descriptors 0 to 2 made by dup2 do not carry
  // the flag, so the child keeps them.
  if (::pipe2(output, O_CLOEXEC) != 0) return {};
  if (separateError && ::pipe2(error, O_CLOEXEC) != 0) {
    ::close(output[0]);
    ::close(output[1]);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  // Without a separate pipe, standard error shares the output pipe and interleaves with it as
  // written.
  posix_spawn_file_actions_adddup2(&actions, separateError ? error[1] : output[1], STDERR_FILENO);
  std::vector<char*> argv = argumentVector(program, arguments);
  int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  if (separateError) ::close(error[1]);
  if (spawned != 0) {
    ::close(output[0]);
    if (separateError) ::close(error[0]);
    child = -1;
    return {};
  }
  // error[0] stays -1 when the streams share a pipe, and callers read -1 that way.
  return {output[0], error[0]};
}

int waitForExit(pid_t child) {
  int status = 0;
  // Retries only when a signal interrupts; any other failure returns status 0.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds deadline) {
  ProgramRun run;
  pid_t child = -1;
  const OutputPipes pipes = spawnWithOutputPipes(program, arguments, true, child);
  if (pipes.output < 0) return run;
  // Computed once, so time spent across every poll counts against one deadline.
  const auto end = std::chrono::steady_clock::now() + scaledDeadline(deadline);
  pollfd streams[] = {{pipes.output, POLLIN, 0}, {pipes.error, POLLIN, 0}};
  std::string* texts[] = {&run.standardOutput, &run.standardError};
  char buffer[4096];
  // Reads until every writer has closed both pipes: the program has ended.
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    int ready = left.count() > 0 ? ::poll(streams, 2, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    // A poll failure other than EINTR is also treated as a timeout, so the child is killed and
    // then reaped below.
    if (ready <= 0) {
      run.timedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
    for (size_t i = 0; i < 2; ++i) {
      // revents also reports POLLHUP after the writer closes, which leads to a read returning 0.
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      ssize_t count = ::read(streams[i].fd, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      // End of file or a read error retires that stream.
      if (count <= 0) {
        ::close(streams[i].fd);
        streams[i].fd = -1;  // poll skips it from now on
        continue;
      }
      texts[i]->append(buffer, static_cast<size_t>(count));
      // output joins both streams in the order they were read, which can differ from the order
      // they were written.
      run.output.append(buffer, static_cast<size_t>(count));
    }
  }
  for (const auto& stream : streams) {
    if (stream.fd >= 0) ::close(stream.fd);
  }
  int status = waitForExit(child);
  // -1 when a signal ended the program, as after the SIGKILL on timeout.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& arguments)
    : outputFd_(spawnWithOutputPipes(program, arguments, false, child_).output) {
  // Non-blocking, so output returns when nothing is pending instead of waiting for the program.
  if (outputFd_ >= 0) ::fcntl(outputFd_, F_SETFL, ::fcntl(outputFd_, F_GETFL) | O_NONBLOCK);
}

RunningProgram::~RunningProgram() {
  if (child_ > 0) {
    ::kill(child_, SIGTERM);
    waitForExit(child_);
  }
  if (outputFd_ >= 0) ::close(outputFd_);
}

const std::string& RunningProgram::output() {
  char buffer[4096];
  ssize_t count;
  // Stops at end of file or when read fails, including when nothing is pending yet; output_ keeps
  // everything read so far.
  while (outputFd_ >= 0 && (count = ::read(outputFd_, buffer, sizeof buffer)) > 0) {
    output_.append(buffer, static_cast<size_t>(count));
  }
  return output_;
}

TerminalProgram::TerminalProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv = argumentVector(program, arguments);
  // terminal_ receives the controlling side of the pseudo-terminal; the child gets the other side
  // as its terminal.
  pid_t child = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
  if (child == 0) {
    ::execve(program.c_str(), argv.data(), environ);
    ::_exit(127);
  }
  if (child < 0) {
    terminal_ = -1;
    return;
  }
  child_ = child;
  ::fcntl(terminal_, F_SETFD, FD_CLOEXEC);
}

TerminalProgram::~TerminalProgram() {
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    test_support::waitForExit(child_);
  }
  if (terminal_ >= 0) ::close(terminal_);
}

void TerminalProgram::type(std::string_view bytes) {
  // One write call; its result is discarded.
  [[maybe_unused]] auto written = ::write(terminal_, bytes.data(), bytes.size());
}

bool TerminalProgram::terminalIsRaw() const {
  termios mode{};
  // Counted as raw when canonical line input and signal characters are both off.
  return ::tcgetattr(terminal_, &mode) == 0 && (mode.c_lflag & (ICANON | ISIG)) == 0;
}

void TerminalProgram::readAvailable(int timeoutMilliseconds) {
  pollfd terminal{terminal_, POLLIN, 0};
  char buffer[4096];
  // Returns without reading if nothing arrives within the timeout; otherwise one read of at most
  // 4096 bytes.
  if (::poll(&terminal, 1, timeoutMilliseconds) <= 0 || !(terminal.revents & POLLIN)) return;
  ssize_t count = ::read(terminal_, buffer, sizeof buffer);
  if (count > 0) output_.append(buffer, static_cast<size_t>(count));
}

std::optional<int> TerminalProgram::waitForExit(std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + scaledDeadline(deadline);
  while (child_ > 0) {
    int status = 0;
    // WNOHANG lets the loop keep draining the terminal between checks, about every 20 ms.
    pid_t ended = ::waitpid(child_, &status, WNOHANG);
    if (ended == child_) {
      child_ = -1;
      // Picks up output still buffered in the terminal after the program has exited.
      readAvailable(0);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // On timeout the child keeps running until the destructor kills it.
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    // Reading keeps the program from blocking on a full terminal.
    readAvailable(20);
  }
  // Reached when the child was never started or was already reaped.
  return std::nullopt;
}

}  // namespace test_support
