#include "tests/support/ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/SanitizerDeadline.h"

extern char** environ;

namespace test_support {

namespace {

// Starts program with its standard output and error on a pipe; answers the pipe's reading end, or -1.
int spawnWithOutputPipe(const std::string& program, const std::vector<std::string>& arguments, pid_t& child) {
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  if (spawned != 0) {
    ::close(output[0]);
    child = -1;
    return -1;
  }
  return output[0];
}

int waitForExit(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds deadline) {
  ProgramRun run;
  pid_t child = -1;
  int outputFd = spawnWithOutputPipe(program, arguments, child);
  if (outputFd < 0) return run;
  const auto end = std::chrono::steady_clock::now() + scaledDeadline(deadline);
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd readable{outputFd, POLLIN, 0};
    int ready = left.count() > 0 ? ::poll(&readable, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      run.timedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
    ssize_t count = ::read(outputFd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;  // every writer has closed: the program has ended
    run.output.append(buffer, static_cast<size_t>(count));
  }
  ::close(outputFd);
  int status = waitForExit(child);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& arguments)
    : outputFd_(spawnWithOutputPipe(program, arguments, child_)) {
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
  while (outputFd_ >= 0 && (count = ::read(outputFd_, buffer, sizeof buffer)) > 0) {
    output_.append(buffer, static_cast<size_t>(count));
  }
  return output_;
}

}  // namespace test_support
