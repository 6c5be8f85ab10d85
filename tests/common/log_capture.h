// Collects what GLib logs (no log domain) while an instance is alive, so
// tests compare messages by their text instead of letting them reach stderr.
#pragma once

#include <string>
#include <vector>

#include <glib.h>

struct LoggedMessage {
  GLogLevelFlags level;
  std::string text;
};

class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  /// Everything logged since construction or the last clear(), in order.
  const std::vector<LoggedMessage> &messages() const { return messages_; }
  /// The texts alone.
  std::vector<std::string> texts() const;
  void clear() { messages_.clear(); }

private:
  static void handler(const gchar *domain, GLogLevelFlags level,
                      const gchar *message, gpointer self);
  std::vector<LoggedMessage> messages_;
  GLogFunc previous_;
  gpointer previous_data_;
};

/// The text of GLib's critical precondition report for `function` and
/// `expression`.
std::string precondition_report(const char *function, const char *expression);
