/*
 * Runs the test peer as a child process, with TEST_PEER_PATH as argv[0] before the caller's
 * arguments.
 */
#include "peer.h"

bool Peer::start(const std::vector<std::string> &args,
                 const ChildSetup &setup) {
  std::vector<std::string> argv = {TEST_PEER_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return child_.start_program(argv, setup);
}
