/*
 * Forks a child wired to three pipes, then serves them from one poll loop, so a child that fills
 * its error pipe while its standard output stays idle is still drained. The loop normally ends
 * once both outputs reach end of file and the input is closed. Only then is the child reaped and
 * its wait status split into exit code or signal.
 */
#include "support/process.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvick::testing {
namespace {

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& workingDirectory,
                         const std::string& input) {
  int outPipe[2], errPipe[2], inPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 ||
      ::pipe2(inPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // The copies dup2 makes lack O_CLOEXEC and survive execv, while the originals close there.
  // Otherwise the child would hold the write end of its own input and never see its end.
  if (pid == 0) {
    ::dup2(inPipe[0], 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    // _exit, unlike exit, leaves the test's inherited atexit handlers and stdio buffers alone.
    if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ::close(inPipe[0]);
  int inFd = inPipe[1];
  std::size_t written = 0;
  if (input.empty()) closeFd(inFd);

  ProcessResult result;
  int fds[2] = {outPipe[0], errPipe[0]};
  std::string* sinks[2] = {&result.out, &result.err};
  char buffer[65536];
  while (fds[0] >= 0 || fds[1] >= 0 || inFd >= 0) {
    pollfd polls[3];
    int count = 0;
    // Maps a poll slot back to its stream: 0 output, 1 error, 2 input. With output already closed,
    // slot 0 holds the error pipe, so map[0] is 1.
    int map[3];
    for (int i = 0; i < 2; ++i)
      if (fds[i] >= 0) {
        polls[count] = {fds[i], POLLIN, 0};
        map[count++] = i;
      }
    if (inFd >= 0) {
      polls[count] = {inFd, POLLOUT, 0};
      map[count++] = 2;
    }
    if (::poll(polls, static_cast<nfds_t>(count), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int p = 0; p < count; ++p) {
      if (!polls[p].revents) continue;
      if (map[p] == 2) {
        ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // Closing after the last byte is what gives the child its end of input.
        if (n < 0 || written == input.size()) closeFd(inFd);
        continue;
      }
      int& fd = fds[map[p]];
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0)
        sinks[map[p]]->append(buffer, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR)
        closeFd(fd);
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace tarvick::testing
