// Collects what GLib logs while an instance is alive, so that tests compare
// messages by their level and text instead of letting them reach stderr.
#pragma once

#include <glib.h>

#include <string>
#include <utility>
#include <vector>

struct LoggedMessage {
  GLogLevelFlags level;
  std::string text;
};

/// Captures every message logged through GLib's default handler while
/// alive (the innermost of nested captures gets it); a message with a log
/// domain is kept as "[domain] text".
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  /// Every (level, text) captured since construction or the last clear().
  std::vector<std::pair<GLogLevelFlags, std::string>> all;

  /// The same messages as records, in the order they were logged.
  std::vector<LoggedMessage> messages() const;
  /// Their texts alone.
  std::vector<std::string> texts() const;
  /// The texts of the messages of `level`, in order.
  std::vector<std::string> at(GLogLevelFlags level) const;
  void clear() { all.clear(); }

 private:
  static void handler(const gchar *domain, GLogLevelFlags level,
                      const gchar *message, gpointer self);
  GLogFunc previous_;
  LogCapture *outer_;  // the capture this one stands in for, or null
};

/// The text of GLib's critical precondition report for `function` and
/// `expression`.
std::string precondition_report(const char *function, const char *expression);
