// The scripted test peer (the program ztping_test_peer, test_peer.cc) as a
// running child of a test.
#pragma once

#include <string>
#include <vector>

#include "child.h"

/// A running test peer; stopped and reaped when it goes out of scope.
class Peer {
 public:
  /// Starts the peer with `args` (its options, script and address), as
  /// `setup` says, and waits for the line it prints once it listens (its
  /// port or socket path). False if it never got that far.
  bool start(const std::vector<std::string> &args,
             const ChildSetup &setup = {});
  void stop() { child_.stop(); }

  /// The port number or socket path the peer printed.
  const std::string &address() const { return child_.first_line(); }

 private:
  BackgroundChild child_;
};
