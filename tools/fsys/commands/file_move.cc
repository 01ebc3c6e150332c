/*
 * Moves a file to a new name and writes small files so that a crash leaves the old state or the
 * new one, not half of a file. moveFileTo tries a rename first and turns to copyInto when the file
 * systems differ or a copy is asked for. Both the copy and writeDurably fill a temporary file in
 * the target's directory, flush it, rename it into place and then flush the directory.
 */
#include "commands/file_move.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarvick::fsys_tool {
namespace {

// "a/b.zip" gives "a", "/b.zip" gives "/", and a bare "b.zip" gives ".", so the result can always
// be opened as a directory.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Reads errno, so it has to run before another system call can change it.
std::string reason() { return std::strerror(errno); }

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool copyInto(const std::string& from, const std::string& temporary, std::string& error) {
  Descriptor in, out;
  in.fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (in.fd < 0 || ::fstat(in.fd, &info) != 0) {
    error = "cannot read " + from + ": " + reason();
    return false;
  }
  // Created for the owner alone; the source's own permission bits are set once the content is
  // complete.
  out.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out.fd < 0) {
    error = "cannot write " + temporary + ": " + reason();
    return false;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot read " + from + ": " + reason();
      return false;
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      // write() may take only part: if 40000 of 65536 bytes go out, the next round writes the
      // other 25536.
      const ssize_t put = ::write(out.fd, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        error = "cannot write " + temporary + ": " + reason();
        return false;
      }
      done += put;
    }
  }
  // The times are set after the last write, which would otherwise change the modification time
  // again. Setting the mode with fchmod keeps the umask from cutting it.
  const timespec times[2] = {info.st_atim, info.st_mtim};
  if (::fchmod(out.fd, info.st_mode & 07777) != 0 || ::futimens(out.fd, times) != 0 || ::fsync(out.fd) != 0) {
    error = "cannot write " + temporary + ": " + reason();
    return false;
  }
  // Some file systems report a failed write only at close, so its result counts. The descriptor is
  // cleared so that the destructor does not close the same number twice.
  const int closed = ::close(out.fd);
  out.fd = -1;
  if (closed != 0) {
    error = "cannot write " + temporary + ": " + reason();
    return false;
  }
  return true;
}

}  // namespace

// "/a/b.zip" gives "/a/.fsys-move.b.zip": in the same directory, so the final rename stays on one
// file system.
std::string copyingName(const std::string& to) {
  const std::size_t slash = to.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : to.substr(0, slash + 1);
  return directory + ".fsys-move." + to.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Flushing a file does not by itself flush its name, so a rename needs this too.
bool syncDirectory(const std::string& directory, std::string& error) {
  Descriptor d;
  d.fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d.fd < 0 || ::fsync(d.fd) != 0) {
    error = "cannot flush " + directory + ": " + reason();
    return false;
  }
  return true;
}

bool writeDurably(const std::string& path, const std::string& text, std::string& error) {
  const std::string temporary = path + ".new";
  Descriptor out;
  out.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = out.fd >= 0 && ::write(out.fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(out.fd) == 0;
  if (out.fd >= 0) {
    // close() stands first so that it runs even when ok is already false.
    ok = ::close(out.fd) == 0 && ok;
    out.fd = -1;
  }
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + reason();
    ::unlink(temporary.c_str());
    return false;
  }
  return syncDirectory(directoryOf(path), error);
}

bool moveFileTo(const std::string& from, const std::string& to, bool copy, bool& copied, std::string& error) {
  copied = false;
  struct stat there {};
  // lstat also finds a symbolic link whose target is gone, which rename() would replace.
  if (::lstat(to.c_str(), &there) == 0) {
    error = to + " is there already";
    return false;
  }
  if (!copy) {
    // link() then unlink() would do the same without ever replacing a
    // file that appeared at `to` meanwhile; rename() is what works on
    // every file system a board sits on, and the look above guards it.
    if (::rename(from.c_str(), to.c_str()) == 0) return syncDirectory(directoryOf(to), error);
    // Only a move across file systems goes on to the copy; other errors end here.
    if (errno != EXDEV) {
      error = "cannot move " + from + " to " + to + ": " + reason();
      return false;
    }
  }
  const std::string temporary = copyingName(to);
  if (!copyInto(from, temporary, error) || !syncDirectory(directoryOf(to), error)) {
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), to.c_str()) != 0) {
    error = "cannot rename " + temporary + " to " + to + ": " + reason();
    ::unlink(temporary.c_str());
    return false;
  }
  copied = true;
  return syncDirectory(directoryOf(to), error);
}

}  // namespace tarvick::fsys_tool
