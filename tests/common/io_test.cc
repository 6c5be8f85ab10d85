// The robust I/O calls against scripted system calls (partial transfers,
// interruptions, end of file, errors) and against real blocking pipes
// interrupted by real signals.
#include "common/io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "log_capture.h"
#include "syscall_script.h"

namespace {

// Runs the I/O wrappers and checks their results, errno, log messages and the system calls they
// made. Most tests pass script_set a list of steps, call the wrapper, then read calls() for the
// buffers, sizes or timeouts it used; with no script set, the calls reach real descriptors. The
// script and the call record live outside the fixtures, so a test sets its script just before the
// call under test, and TearDown clears it. WritevTest adds buffers whose addresses can be named in
// text. SignalTest adds a pipe and a helper thread that interrupts the test's own thread.
class IoTest : public ::testing::Test {
 protected:
  void TearDown() override { script_clear(); }
  LogCapture log;
};

// ---- Preconditions -------------------------------------------------------

struct PreconditionCase {
  const char *label;
  // Most of these lambdas capture the test's locals by reference, so they may run only inside that
  // test. The cast to long lets descriptors, IoStatus values and select counts share one column.
  std::function<long()> call;
  // The functions returning IoStatus fail with IO_ERROR; open_warning and hardened_select fail
  // with -1.
  long failure;
  const char *function;
  // Compared as text, so rewording a check in the code under test, say from NULL to nullptr, fails
  // its case here.
  const char *expression;
};

TEST_F(IoTest, FailedPreconditionIsReportedAndNoCallIsMade) {
  char buf[4];
  // 99 is a marker: the check after the loop proves that no refused hardened_read stored a count.
  ssize_t nread = 99;
  iovec vec[1] = {{buf, sizeof buf}};
  fd_set set;
  FD_ZERO(&set);
  // Some rows pin the order of the checks. With fd -1 and a null buffer, only the fd is reported,
  // and read_all and write_all check their arguments even for size 0, before the shortcut that
  // makes no call.
  const PreconditionCase cases[] = {
      {"open null name",
       [] { return (long)open_warning(nullptr, O_RDONLY, 0); }, -1,
       "open_warning", "file_name != NULL"},
      {"hardened_read fd",
       [&] { return (long)hardened_read(-1, buf, 4, &nread); }, IO_ERROR,
       "hardened_read", "fd >= 0"},
      {"hardened_read fd first",
       [&] { return (long)hardened_read(-1, nullptr, 4, &nread); }, IO_ERROR,
       "hardened_read", "fd >= 0"},
      {"hardened_read buf",
       [&] { return (long)hardened_read(0, nullptr, 4, &nread); }, IO_ERROR,
       "hardened_read", "buf != NULL"},
      {"read_all fd, size 0", [&] { return (long)read_all(-1, buf, 0); },
       IO_ERROR, "read_all", "fd >= 0"},
      {"read_all buf, size 0", [&] { return (long)read_all(0, nullptr, 0); },
       IO_ERROR, "read_all", "buf != NULL"},
      {"write_all fd, size 0", [&] { return (long)write_all(-1, buf, 0); },
       IO_ERROR, "write_all", "fd >= 0"},
      {"write_all buf", [&] { return (long)write_all(1, nullptr, 3); },
       IO_ERROR, "write_all", "buf != NULL"},
      {"writev_all fd", [&] { return (long)writev_all(-1, vec, 1); }, IO_ERROR,
       "writev_all", "fd >= 0"},
      {"writev_all vec", [&] { return (long)writev_all(1, nullptr, 1); },
       IO_ERROR, "writev_all", "vec != NULL"},
      {"writev_all count", [&] { return (long)writev_all(1, vec, -1); },
       IO_ERROR, "writev_all", "count >= 0"},
      {"select n", [&] { return (long)hardened_select(0, &set, 0); }, -1,
       "hardened_select", "n > 0"},
      {"select set", [&] { return (long)hardened_select(1, nullptr, 0); }, -1,
       "hardened_select", "readfds != NULL"},
  };
  for (const PreconditionCase &c : cases) {
    SCOPED_TRACE(c.label);
    log.clear();
    script_set({});
    EXPECT_EQ(c.call(), c.failure);
    EXPECT_TRUE(calls().empty());
    // This has to be an ASSERT, since the next lines index the first message and would read past
    // an empty vector.
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].level, G_LOG_LEVEL_CRITICAL);
    EXPECT_EQ(log.messages()[0].text,
              precondition_report(c.function, c.expression));
  }
  EXPECT_EQ(nread, 99);
}

// ---- hardened_read -------------------------------------------------------

TEST_F(IoTest, HardenedReadMapsEachResult) {
  struct Case {
    // A step gives the call, its result, the errno for a failure and the bytes a read delivers.
    std::vector<Step> script;
    IoStatus status;
    ssize_t nread;
    // Interrupted reads count too: two EINTR steps followed by one of 2 bytes make 3 reads.
    size_t reads;
  } cases[] = {
      {{{Sys::Read, 3, 0, "abc"}}, IO_OK, 3, 1},
      {{{Sys::Read, -1, EINTR},
        {Sys::Read, -1, EINTR},
        {Sys::Read, 2, 0, "ab"}},
       IO_OK,
       2,
       3},
      {{{Sys::Read, 0}}, IO_EOF, 0, 1},
      {{{Sys::Read, -1, EINTR}, {Sys::Read, 0}}, IO_EOF, 0, 2},
      {{{Sys::Read, -1, EIO}}, IO_ERROR, -1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "reads " << c.reads << ", status " << c.status);
    char buf[8] = {};
    // Starting from 99 shows that the 0 at end of file and the -1 on error were really stored.
    ssize_t nread = 99;
    script_set(c.script);
    EXPECT_EQ(hardened_read(5, buf, sizeof buf, &nread), c.status);
    EXPECT_EQ(nread, c.nread);
    ASSERT_EQ(calls().size(), c.reads);
    // An interrupted read has transferred nothing, so each repeat must ask for the full size at
    // the same address.
    for (const SysCall &call : calls()) {
      EXPECT_EQ(call.fd, 5);
      EXPECT_EQ(call.buf, buf);
      EXPECT_EQ(call.size, sizeof buf);
    }
    if (c.status == IO_ERROR) {
      // EIO can be a constant here because the table's one IO_ERROR row uses it.
      EXPECT_EQ(errno, EIO);
    }
    EXPECT_TRUE(script_finished());
  }
}

TEST_F(IoTest, HardenedReadOfZeroBytesReadsAndReportsEof) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // With a byte waiting, the pipe is neither empty nor ended. The IO_EOF below therefore comes
  // only from the requested size of 0, for which read() returns 0 just as it does at the end of a
  // stream.
  ASSERT_EQ(real_write(p[1], "x", 1), 1);
  char buf[1];
  ssize_t nread = 99;
  // Drops anything recorded during setup, so that the count of 1 below covers hardened_read alone.
  calls_clear();
  EXPECT_EQ(hardened_read(p[0], buf, 0, &nread), IO_EOF);
  EXPECT_EQ(nread, 0);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].call, Sys::Read);
  close(p[0]);
  close(p[1]);
}

// ---- read_all and write_all ----------------------------------------------

TEST_F(IoTest, ReadAllContinuesAfterShortAndInterruptedReads) {
  char buf[7] = {};
  script_set({{Sys::Read, 3, 0, "abc"},
              {Sys::Read, -1, EINTR},
              {Sys::Read, 4, 0, "defg"}});
  EXPECT_EQ(read_all(4, buf, 7), IO_OK);
  EXPECT_EQ(std::string(buf, 7), "abcdefg");
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[0].buf, buf);
  EXPECT_EQ(calls()[0].size, 7u);
  // After 3 of 7 bytes, 4 are left and go to buf + 3. The second call is interrupted and moves
  // nothing, so the third repeats its address and size.
  for (int i : {1, 2}) {
    EXPECT_EQ(calls()[i].buf, buf + 3);
    EXPECT_EQ(calls()[i].size, 4u);
  }
}

TEST_F(IoTest, ReadAllEndOfFileKeepsThePartAndLeavesErrnoZero) {
  // Five dashes and a NUL. Only 5 bytes are offered to read_all, so the NUL stays for EXPECT_STREQ
  // and the remaining dashes show which bytes were not touched.
  char buf[6] = "-----";
  script_set({{Sys::Read, 2, 0, "ab"}, {Sys::Read, -1, EINTR}, {Sys::Read, 0}});
  EXPECT_EQ(read_all(4, buf, 5), IO_EOF);
  // The EINTR of the second step must not be left behind: errno 0 marks a stream that ended early,
  // as opposed to a failed read.
  EXPECT_EQ(errno, 0);
  EXPECT_STREQ(buf, "ab---");
  EXPECT_EQ(calls().size(), 3u);
}

TEST_F(IoTest, ReadAllFailsWithTheReadsErrno) {
  char buf[4];
  // One byte has already arrived when the error comes; the result is still IO_ERROR, not a partial
  // success.
  script_set({{Sys::Read, 1, 0, "a"}, {Sys::Read, -1, ECONNRESET}});
  EXPECT_EQ(read_all(4, buf, 4), IO_ERROR);
  EXPECT_EQ(errno, ECONNRESET);
}

TEST_F(IoTest, ZeroSizeMakesNoCall) {
  char buf[1];
  script_set({});
  // Size 0 is IO_OK here, whereas hardened_read reports IO_EOF for it.
  EXPECT_EQ(read_all(4, buf, 0), IO_OK);
  EXPECT_EQ(write_all(4, buf, 0), IO_OK);
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(IoTest, WriteAllContinuesAfterShortAndInterruptedWrites) {
  const char data[] = "0123456";
  script_set({{Sys::Write, -1, EINTR},
              {Sys::Write, 3},
              {Sys::Write, -1, EINTR},
              {Sys::Write, 1},
              {Sys::Write, 3}});
  EXPECT_EQ(write_all(4, data, 7), IO_OK);
  EXPECT_EQ(script_written(), "0123456");
  // Start and size of each call. An EINTR leaves both as they were; 3 accepted bytes move on to
  // data + 3 with 4 left, and 1 more to data + 4 with 3 left.
  const std::pair<const char *, size_t> expected[] = {
      {data, 7}, {data, 7}, {data + 3, 4}, {data + 3, 4}, {data + 4, 3}};
  ASSERT_EQ(calls().size(), std::size(expected));
  for (size_t i = 0; i < calls().size(); i++) {
    EXPECT_EQ(calls()[i].buf, expected[i].first) << i;
    EXPECT_EQ(calls()[i].size, expected[i].second) << i;
  }
}

TEST_F(IoTest, WriteAllFailsWithTheWritesErrno) {
  // Two of the four bytes are accepted before EPIPE. The count of 2 calls below shows that an
  // error other than EINTR is not retried.
  script_set({{Sys::Write, 2}, {Sys::Write, -1, EPIPE}});
  EXPECT_EQ(write_all(4, "abcd", 4), IO_ERROR);
  EXPECT_EQ(errno, EPIPE);
  EXPECT_EQ(calls().size(), 2u);
}

// ---- writev_all ----------------------------------------------------------

class WritevTest : public IoTest {
 protected:
  char a[4] = {'a', 'a', 'a', 'a'};
  // The change of case halfway makes a write resumed at the wrong offset visible in the written
  // bytes, not only in the addresses.
  char b[10] = {'b', 'b', 'b', 'b', 'b', 'B', 'B', 'B', 'B', 'B'};
  char c[6] = {'c', 'c', 'c', 'C', 'C', 'C'};

  /// A span as "a+3:7": the buffer it starts in (a, b or c, "null" for
  /// none), its offset there, and its length.
  std::string span(const void *base, size_t len) const {
    // Compared as integers, because ordering pointers into different arrays has no specified
    // result.
    const auto at = reinterpret_cast<uintptr_t>(base);
    std::string where = base == nullptr ? "null" : "elsewhere";
    for (const auto &[name, buf, size] : {std::tuple{"a", a, sizeof a},
                                          {"b", b, sizeof b},
                                          {"c", c, sizeof c}}) {
      const auto start = reinterpret_cast<uintptr_t>(buf);
      // The end is included, so a pointer just past a buffer still gets a name. Where buffers
      // adjoin, a + 4 equals b + 0; the loop carries on after a match, so the later name wins and
      // the text reads "b+0".
      if (base != nullptr && at >= start && at <= start + size)
        where = std::string(name) + "+" + std::to_string(at - start);
    }
    return where + ":" + std::to_string(len);
  }
  /// The elements of `vec` as spans, separated by spaces.
  std::string spans(const iovec *vec, size_t count) const {
    std::string text;
    for (size_t i = 0; i < count; i++) {
      if (i) text += ' ';
      text += span(vec[i].iov_base, vec[i].iov_len);
    }
    return text;
  }
  /// A recorded call as "writev SPANS" or "write SPAN".
  std::string call_text(const SysCall &call) const {
    if (call.call == Sys::Writev)
      return ("writev " + spans(call.iov.data(), call.iov.size()));
    if (call.call == Sys::Write) return "write " + span(call.buf, call.size);
    // Matches no expected text, so a system call of any other kind fails the comparison.
    return "another call";
  }
};

TEST_F(WritevTest, GatheredWritesAsScripted) {
  const std::vector<iovec> abc = {{a, 4}, {b, 10}, {c, 6}};
  const std::string all = "aaaabbbbbBBBBBcccCCC";
  struct Case {
    const char *name;
    std::vector<iovec> vec;
    // The marker for the whole vector is negative because 0 is a count with cases of its own.
    int count;  // -1: all of vec
    std::vector<Step> script;
    IoStatus status;
    int error;                       // errno after IO_ERROR; 0: unsaid
    std::vector<std::string> calls;  // each call's buffers, as call_text
    // writev_all adjusts the caller's elements in place. If 7 bytes of 4 + 10 + 6 are taken, a is
    // used up and 3 bytes of b are gone, so b becomes b+3:7 while a's entry stays a+0:4. If 16 are
    // taken, 2 fall in c, giving c+2:4, and the plain writes that follow no longer change the
    // entry.
    std::string after;               // vec afterwards, as spans
    std::string written;             // the bytes the calls reported
    // Rows may leave this out, but the comparison is exact, so those rows demand that nothing is
    // logged.
    std::vector<std::string> logged = {};
  };
  // Where a gathered write stops decides the next call. If more than the last element is left,
  // another writev follows; if only the last one is, write_all takes over. That is why the null
  // element in the last row is reported by write_all, after one successful writev.
  const Case cases[] = {
      {"one write of everything leaves the vector",
       abc,
       -1,
       {{Sys::Writev, 20}},
       IO_OK,
       0,
       {"writev a+0:4 b+0:10 c+0:6"},
       "a+0:4 b+0:10 c+0:6",
       all},
      {"a stop inside the middle element resumes with the rest",
       abc,
       -1,
       {{Sys::Writev, 7}, {Sys::Writev, 13}},
       IO_OK,
       0,
       {"writev a+0:4 b+0:10 c+0:6", "writev b+3:7 c+0:6"},
       "a+0:4 b+3:7 c+0:6",
       all},
      {"a stop inside the last element finishes with plain writes, and "
       "only the gathered write's adjustment shows",
       abc,
       -1,
       {{Sys::Writev, 16},
        {Sys::Write, 1},
        {Sys::Write, -1, EINTR},
        {Sys::Write, 3}},
       IO_OK,
       0,
       {"writev a+0:4 b+0:10 c+0:6", "write c+2:4", "write c+3:3",
        "write c+3:3"},
       "a+0:4 b+0:10 c+2:4",
       all},
      {"a stop at an element boundary starts the next write there",
       abc,
       -1,
       {{Sys::Writev, 4}, {Sys::Writev, 16}},
       IO_OK,
       0,
       {"writev a+0:4 b+0:10 c+0:6", "writev b+0:10 c+0:6"},
       "a+0:4 b+0:10 c+0:6",
       all},
      {"an interrupted gathered write is issued again unchanged",
       abc,
       -1,
       {{Sys::Writev, -1, EINTR},
        {Sys::Writev, 7},
        {Sys::Writev, -1, EINTR},
        {Sys::Writev, 13}},
       IO_OK,
       0,
       {"writev a+0:4 b+0:10 c+0:6", "writev a+0:4 b+0:10 c+0:6",
        "writev b+3:7 c+0:6", "writev b+3:7 c+0:6"},
       "a+0:4 b+3:7 c+0:6",
       all},
      {"a failure midway keeps the adjustment",
       abc,
       -1,
       {{Sys::Writev, 7}, {Sys::Writev, -1, EPIPE}},
       IO_ERROR,
       EPIPE,
       {"writev a+0:4 b+0:10 c+0:6", "writev b+3:7 c+0:6"},
       "a+0:4 b+3:7 c+0:6",
       "aaaabbb"},
      {"empty trailing elements are passed like written ones",
       {{a, 4}, {b, 0}, {c, 0}, {nullptr, 0}},
       -1,
       {{Sys::Writev, 4}},
       IO_OK,
       0,
       {"writev a+0:4 b+0:0 c+0:0 null:0"},
       "a+0:4 b+0:0 c+0:0 null:0",
       "aaaa"},
      {"after an empty element before an unfinished last one, the rest goes "
       "by write",
       {{a, 4}, {b, 0}, {c, 6}},
       -1,
       {{Sys::Writev, 4}, {Sys::Write, 6}},
       IO_OK,
       0,
       {"writev a+0:4 b+0:0 c+0:6", "write c+0:6"},
       "a+0:4 b+0:0 c+0:6",
       "aaaacccCCC"},
      {"a count of 0 still issues the gathered write",
       abc,
       0,
       {{Sys::Writev, 0}},
       IO_OK,
       0,
       {"writev "},
       "a+0:4 b+0:10 c+0:6",
       ""},
      {"a count of 0 fails with the gathered write",
       abc,
       0,
       {{Sys::Writev, -1, EBADF}},
       IO_ERROR,
       EBADF,
       {"writev "},
       "a+0:4 b+0:10 c+0:6",
       ""},
      {"a null start of the last element is write_all's precondition",
       {{a, 4}, {nullptr, 5}},
       -1,
       {{Sys::Writev, 4}},
       IO_ERROR,
       0,
       {"writev a+0:4 null:5"},
       "a+0:4 null:5",
       "aaaa",
       {precondition_report("write_all", "buf != NULL")}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // A copy for writev_all to modify; the table is const and its expectations describe this
    // vector afterwards.
    std::vector<iovec> vec = k.vec;
    log.clear();
    script_set(k.script);
    // Cleared so that an expected errno must come from this case and not from an earlier one.
    errno = 0;
    EXPECT_EQ(writev_all(4, vec.data(),
                         k.count < 0 ? static_cast<int>(vec.size()) : k.count),
              k.status);
    if (k.error != 0) {
      EXPECT_EQ(errno, k.error);
    }
    std::vector<std::string> calls_made;
    for (const SysCall &call : calls()) calls_made.push_back(call_text(call));
    EXPECT_EQ(calls_made, k.calls);
    // Compares the whole vector even when the count passed was 0, so changes to elements beyond
    // the count would show.
    EXPECT_EQ(spans(vec.data(), vec.size()), k.after);
    EXPECT_EQ(script_written(), k.written);
    EXPECT_EQ(log.texts(), k.logged);
  }
}

// ---- hardened_select -----------------------------------------------------

TEST_F(IoTest, SelectBuildsTheTimeoutRecordFromMilliseconds) {
  struct Case {
    int64_t ms;
    // Whole seconds and the remaining milliseconds times 1000: 1500 gives 1 and 500000. Just below
    // the clamp the fraction survives, as in 99999999 s and 999000 us; one millisecond above it,
    // the fraction is dropped and tv_usec is 0.
    long sec, usec;
  } cases[] = {{1500, 1, 500000},
               {0, 0, 0},
               {999, 0, 999000},
               {61001, 61, 1000},
               // Past 100,000,000 s the wait is clamped there: a 32-bit
               // time_t overflows, and macOS's select() refuses more.
               {99999999999, 99999999, 999000},
               {100000000000, 100000000, 0},
               {100000000001, 100000000, 0},
               {3000000000000, 100000000, 0},
               {INT64_MAX, 100000000, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ms);
    fd_set set;
    FD_ZERO(&set);
    // The scripted select returns at once, so even the longest timeouts cost no time.
    script_set({{Sys::Select, 0}});
    EXPECT_EQ(hardened_select(7, &set, c.ms), 0);
    ASSERT_EQ(calls().size(), 1u);
    const SysCall &call = calls()[0];
    EXPECT_EQ(call.fd, 7);
    EXPECT_EQ(call.readfds, &set);
    EXPECT_FALSE(call.other_sets);
    // To select() a null timeout means waiting without limit, so the values below count only if a
    // record was passed.
    ASSERT_NE(call.timeout, nullptr);
    EXPECT_EQ(call.timeout_value.tv_sec, c.sec);
    EXPECT_EQ(call.timeout_value.tv_usec, c.usec);
  }
}

TEST_F(IoTest, SelectRetriesWithTheSameTimeoutRecord) {
  fd_set set;
  FD_ZERO(&set);
  script_set({{Sys::Select, -1, EINTR}, {Sys::Select, 1}});
  EXPECT_EQ(hardened_select(3, &set, 1500), 1);
  ASSERT_EQ(calls().size(), 2u);
  // Only the addresses are compared; the contents at each call are read from timeout_value.
  EXPECT_EQ(calls()[1].timeout, calls()[0].timeout);
  EXPECT_EQ(calls()[1].timeout_value.tv_sec, 1);
  EXPECT_EQ(calls()[1].timeout_value.tv_usec, 500000);
  EXPECT_EQ(calls()[1].readfds, &set);

  // What the interrupted select left in the record is handed on, not rebuilt.
  script_set(
      {{Sys::Select, -1, EINTR, "", timeval{0, 250000}}, {Sys::Select, 0}});
  // Linux's select() stores the time left in the record, so handing it on keeps 1500 ms as the
  // total wait instead of starting it afresh after each signal. Here 250 ms are left after the
  // interruption, and the second call must receive exactly that.
  EXPECT_EQ(hardened_select(3, &set, 1500), 0);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[1].timeout, calls()[0].timeout);
  EXPECT_EQ(calls()[1].timeout_value.tv_sec, 0);
  EXPECT_EQ(calls()[1].timeout_value.tv_usec, 250000);
}

TEST_F(IoTest, SelectWithNegativeTimeoutPassesNoRecord) {
  fd_set set;
  FD_ZERO(&set);
  script_set({{Sys::Select, 1}});
  EXPECT_EQ(hardened_select(3, &set, -1), 1);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].timeout, nullptr);
}

TEST_F(IoTest, SelectFailureIsMinusOne) {
  fd_set set;
  FD_ZERO(&set);
  script_set({{Sys::Select, -1, EBADF}});
  // The result is a count of ready descriptors or -1, not an IoStatus.
  EXPECT_EQ(hardened_select(3, &set, 10), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(IoTest, SelectOnARealPipe) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(p[0], &set);
  // The first argument of select() is the highest descriptor plus one, hence p[0] + 1.
  EXPECT_EQ(hardened_select(p[0] + 1, &set, 0), 0);  // a poll: nothing there
  EXPECT_FALSE(FD_ISSET(p[0], &set));
  ASSERT_EQ(real_write(p[1], "x", 1), 1);
  // The select that timed out cleared this bit, so the descriptor must be added again before the
  // next call.
  FD_SET(p[0], &set);
  // The byte is already in the pipe, so this returns without using up the 1500 ms.
  EXPECT_EQ(hardened_select(p[0] + 1, &set, 1500), 1);
  EXPECT_TRUE(FD_ISSET(p[0], &set));
  close(p[0]);
  close(p[1]);
}

// ---- open_warning and close_warning --------------------------------------

TEST_F(IoTest, OpenAndCloseWarnings) {
  EXPECT_EQ(open_warning("/nonexistent/zt-file", O_RDONLY, 0), -1);
  // Descriptor -1 is passed over silently, so the result of a failed open_warning can be handed
  // straight to close_warning. -2 is not exempt and produces the EBADF message, which leaves two
  // messages in all.
  close_warning(-1, "nothing");
  close_warning(-2, "bad");
  EXPECT_EQ(
      log.texts(),
      (std::vector<std::string>{
          std::string("Could not open file \"/nonexistent/zt-file\": ") +
              g_strerror(ENOENT),
          std::string("Could not close file \"bad\": ") + g_strerror(EBADF)}));
  for (const LoggedMessage &m : log.messages())
    EXPECT_EQ(m.level, G_LOG_LEVEL_WARNING);

  log.clear();
  int fd = open_warning("/dev/null", O_RDONLY, 0);
  EXPECT_GE(fd, 0);
  close_warning(fd, "/dev/null");
  EXPECT_TRUE(log.messages().empty());
}

// ---- Real signals on blocking pipes --------------------------------------

// Installs a do-nothing handler without SA_RESTART, so that a blocked call
// fails with EINTR, and sends the signal to the test's thread until one of
// its calls has been interrupted; then runs `unblock`.
class SignalTest : public IoTest {
 protected:
  void SetUp() override {
    struct sigaction action = {};
    // A handler is needed even though it does nothing: the default action of SIGUSR1 would end the
    // process.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(sigaction(SIGUSR1, &action, &saved_), 0);
    ASSERT_EQ(pipe(p_), 0);
    script_clear();
    // Must be zero before the helper starts; a count left from an earlier test would make it skip
    // the signals and unblock at once.
    interrupted_calls = 0;
  }
  void TearDown() override {
    // The helper goes first because it sends SIGUSR1 and uses the pipe: the handler and both
    // descriptors must outlast it. A test may have joined it already, hence the check.
    if (helper_.joinable()) helper_.join();
    sigaction(SIGUSR1, &saved_, nullptr);
    close(p_[0]);
    close(p_[1]);
    IoTest::TearDown();
  }
  void interrupt_then(std::function<void()> unblock) {
    // Taken here, on the test's thread; inside the lambda pthread_self() would name the helper.
    pthread_t target = pthread_self();
    helper_ = std::thread([target, unblock] {
      // One signal would not do: if it arrives before the test's thread has blocked, the handler
      // runs and no call is interrupted. So it is sent again every 20 ms until the counter shows
      // an interrupted call.
      while (interrupted_calls == 0) {
        pthread_kill(target, SIGUSR1);
        usleep(20000);
      }
      unblock();
    });
  }
  // The tests would also pass their data checks without any interruption; this confirms that the
  // given call really failed with EINTR and the result came from a repeat.
  bool saw(Sys call) {
    for (const SysCall &c : calls())
      if (c.call == call && c.result == -1 && c.error == EINTR) return true;
    return false;
  }
  int p_[2];
  struct sigaction saved_;
  std::thread helper_;
};

TEST_F(SignalTest, InterruptedReadIsRepeated) {
  int w = p_[1];
  // The bytes are written only after an interruption, so read_all is sure to find the pipe empty
  // until then.
  interrupt_then([w] { real_write(w, "hello", 5); });
  char buf[5];
  EXPECT_EQ(read_all(p_[0], buf, 5), IO_OK);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_TRUE(saw(Sys::Read));
}

TEST_F(SignalTest, InterruptedSelectIsRepeated) {
  int w = p_[1];
  interrupt_then([w] { real_write(w, "x", 1); });
  fd_set set;
  FD_ZERO(&set);
  FD_SET(p_[0], &set);
  // With no time limit, only the helper's byte can end the wait.
  EXPECT_EQ(hardened_select(p_[0] + 1, &set, -1), 1);
  EXPECT_TRUE(FD_ISSET(p_[0], &set));
  EXPECT_TRUE(saw(Sys::Select));
}

TEST_F(SignalTest, InterruptedGatheredWriteOnAFullPipeDeliversEverything) {
  // Fill the pipe, so that the gathered write blocks before writing a byte.
  int flags = fcntl(p_[1], F_GETFL);
  // Non-blocking for the filling only, so that the write to a full pipe fails and ends the loop
  // instead of hanging.
  ASSERT_EQ(fcntl(p_[1], F_SETFL, flags | O_NONBLOCK), 0);
  std::string filler(4096, 'f');
  size_t filled = 0;
  // Pipe capacity differs between systems, so the amount taken is counted rather than assumed.
  for (ssize_t n; (n = real_write(p_[1], filler.data(), filler.size())) > 0;)
    filled += static_cast<size_t>(n);
  // Back to blocking mode, or writev_all would get EAGAIN instead of a wait that a signal can
  // interrupt.
  ASSERT_EQ(fcntl(p_[1], F_SETFL, flags), 0);

  // Different digits make lost, repeated or swapped parts show in the final comparison. 200000
  // bytes exceed the 65536 a Linux pipe holds by default, so the data cannot all go in before the
  // reader drains some.
  std::string first(3000, '1'), second(200000, '2');
  iovec vec[2] = {{first.data(), first.size()}, {second.data(), second.size()}};
  std::string received;
  int r = p_[0];
  // The reader stops at this count, filler included. The write end stays open until TearDown, so
  // it could not wait for end of file.
  size_t total = filled + first.size() + second.size();
  interrupt_then([r, total, &received] {
    char buf[65536];
    while (received.size() < total) {
      ssize_t n = real_read(r, buf, sizeof buf);
      if (n <= 0) break;
      received.append(buf, static_cast<size_t>(n));
    }
  });
  EXPECT_EQ(writev_all(p_[1], vec, 2), IO_OK);
  // writev_all returns once the last bytes are in the pipe, while the helper may still be
  // appending to `received`; the string may be read only after this join.
  helper_.join();
  EXPECT_TRUE(saw(Sys::Writev));
  EXPECT_EQ(received, std::string(filled, 'f') + first + second);
}

}  // namespace
