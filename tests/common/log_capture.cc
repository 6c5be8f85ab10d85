/*
 * Replaces GLib's default log handler for an object's lifetime, appends each message that reaches
 * it to a vector, and puts the saved handler back on destruction.
 */
#include "log_capture.h"

LogCapture::LogCapture() {
  previous_ = g_log_set_default_handler(handler, this);
  previous_data_ = nullptr;
}

LogCapture::~LogCapture() { g_log_set_default_handler(previous_, previous_data_); }

std::vector<std::string> LogCapture::texts() const {
  std::vector<std::string> out;
  for (const LoggedMessage &m : messages_)
    out.push_back(m.text);
  return out;
}

void LogCapture::handler(const gchar *domain, GLogLevelFlags level,
                         const gchar *message, gpointer self) {
  auto *capture = static_cast<LogCapture *>(self);
  // Only the library's messages, which carry no domain, are of interest.
  std::string text = message != nullptr ? message : "";
  if (domain != nullptr)
    text = std::string("[") + domain + "] " + text;
  // The mask drops GLib's fatal and recursion flag bits, so a test can compare the level with
  // G_LOG_LEVEL_CRITICAL by plain equality.
  capture->messages_.push_back(
      {static_cast<GLogLevelFlags>(level & G_LOG_LEVEL_MASK), text});
}

std::string precondition_report(const char *function, const char *expression) {
  return std::string(function) + ": assertion '" + expression + "' failed";
}
