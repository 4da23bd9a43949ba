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

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds deadline) {
  ProgramRun run;
  int output[2], error[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return run;
  if (::pipe2(error, O_CLOEXEC) != 0) {
    ::close(output[0]);
    ::close(output[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  ::close(error[1]);
  if (spawned != 0) {
    ::close(output[0]);
    ::close(error[0]);
    return run;
  }
  const auto end = std::chrono::steady_clock::now() + scaledDeadline(deadline);
  pollfd streams[] = {{output[0], POLLIN, 0}, {error[0], POLLIN, 0}};
  std::string* texts[] = {&run.standardOutput, &run.standardError};
  char buffer[4096];
  // Reads until every writer has closed both pipes: the program has ended.
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    int ready = left.count() > 0 ? ::poll(streams, 2, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      run.timedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
    for (size_t i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      ssize_t count = ::read(streams[i].fd, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        ::close(streams[i].fd);
        streams[i].fd = -1;  // poll skips it from now on
        continue;
      }
      texts[i]->append(buffer, static_cast<size_t>(count));
      run.output.append(buffer, static_cast<size_t>(count));
    }
  }
  for (const auto& stream : streams) {
    if (stream.fd >= 0) ::close(stream.fd);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace test_support
