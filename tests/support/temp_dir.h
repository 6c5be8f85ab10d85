// Temporary folders for tests: fixture trees and temporary homes, removed
// with everything in them, and HOME set for the span of a test.
#pragma once

#include <sys/types.h>

#include <string>

/// A new directory /tmp/zt-test-XXXXXX of mode `mode`, its path resolved,
/// removed with all it holds (whatever modes they were given) when the
/// object goes away. A failure to make it fails the test and leaves ok() false.
class TempDir {
 public:
  explicit TempDir(mode_t mode = 0755);
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  bool ok() const { return ok_; }
  const std::string &path() const { return path_; }
  /// Absolute path of `rel` inside the directory.
  std::string at(const std::string &rel) const { return path_ + "/" + rel; }
  /// Creates a regular file (empty) with the given permission bits.
  void file(const std::string &rel, mode_t mode = 0644) const;
  void dir(const std::string &rel, mode_t mode = 0755) const;
  void symlink(const std::string &rel, const std::string &target) const;
  void fifo(const std::string &rel) const;
  /// Binds a Unix-domain socket at `rel`, leaving the socket file.
  void socket(const std::string &rel) const;

 protected:
  bool ok_ = false;

 private:
  std::string path_;
};

/// A temporary home: a TempDir of mode 0700 holding an empty .zentrile/
/// (0700), the folder of the per-user sockets.
class TempHome : public TempDir {
 public:
  TempHome();
  /// The per-user socket path for `name`: HOME/.zentrile/.name
  std::string socket_path(const std::string &name) const {
    return path() + "/.zentrile/." + name;
  }
};

/// Sets HOME to `home` (unsets it when null) while alive, then puts back
/// what HOME was before, set or unset.
class ScopedHome {
 public:
  explicit ScopedHome(const char *home);
  ~ScopedHome();
  ScopedHome(const ScopedHome &) = delete;
  ScopedHome &operator=(const ScopedHome &) = delete;

 private:
  bool had_home_;
  std::string saved_;
};
