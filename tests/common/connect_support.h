// What the tcp_connect and unix_connect tests share: the socket count and
// scripted socket() failures (with the linker's --wrap), the open
// descriptors, a fixture that checks that no test leaves one open, and the
// check that a connection carries bytes.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"

#if ZT_TEST_LINK_WRAP
// Linked with -Wl,--wrap for socket, getaddrinfo, freeaddrinfo and the
// library's zt_peer_uid: every socket() of the program is counted (in
// connect_support.cc), the resolver can be handed a made-up answer (in the
// TCP tests), and the server's user can be made up too (in the Unix-socket
// tests).
extern int sockets_made;
/// The errno that each socket() call fails with, by its number since the
/// count was last reset (call 1 first); 0, or a call past the end, makes a
/// real socket. Cleared after each test.
extern std::vector<int> socket_errors;

#define EXPECT_SOCKETS_MADE(n) EXPECT_EQ(sockets_made, (n))
#define RESET_SOCKETS_MADE() (sockets_made = 0)
#else
// Without the linker's --wrap the sockets cannot be counted here; the test
// ConnectTest.SocketCountsNeedLinkWrap says so.
#define EXPECT_SOCKETS_MADE(n) ((void)0)
#define RESET_SOCKETS_MADE() ((void)0)
#endif

/// The descriptors this process has open, found by asking each one.
std::vector<int> open_fds();

/// A list of the one message `text`, to compare with LogCapture::texts().
inline std::vector<std::string> one(const std::string &text) { return {text}; }

/// Checks that `client` and a connection accepted on `listener` are the two
/// ends of one stream (bytes sent on one arrive at the other), and that
/// `client` is close-on-exec, so that a child the caller starts does not
/// inherit the connection.
void expect_connected(int client, int listener);

/// Records the open descriptors before each test and checks after it that
/// they are the same; captures what the test logs in log_. Each message,
/// once captured, leaves errno at ENOTTY, as GLib's own handler does when
/// it writes to a terminal: what a call leaves in errno must not be what
/// its logging left.
class ConnectTest : public ::testing::Test {
 protected:
  ConnectTest();
  ~ConnectTest() override;
  void SetUp() override { fds_before_ = open_fds(); }
  void TearDown() override;

  LogCapture log_;
  std::vector<int> fds_before_;

 private:
  static void clobbering_handler(const gchar *domain, GLogLevelFlags level,
                                 const gchar *message, gpointer capture);
};
