#include "log_capture.h"

// GLib does not give back the previous handler's data: the capture that is
// active is remembered here, so that an inner capture can hand back to it.
static LogCapture *active = nullptr;

LogCapture::LogCapture() : outer_(active) {
  active = this;
  previous_ = g_log_set_default_handler(handler, this);
}

LogCapture::~LogCapture() {
  active = outer_;
  g_log_set_default_handler(previous_, previous_ == handler ? outer_ : nullptr);
}

std::vector<LoggedMessage> LogCapture::messages() const {
  std::vector<LoggedMessage> out;
  for (const auto &[level, text] : all) out.push_back({level, text});
  return out;
}

std::vector<std::string> LogCapture::texts() const {
  std::vector<std::string> out;
  for (const auto &entry : all) out.push_back(entry.second);
  return out;
}

std::vector<std::string> LogCapture::at(GLogLevelFlags level) const {
  std::vector<std::string> out;
  for (const auto &[l, text] : all)
    if (l == level) out.push_back(text);
  return out;
}

void LogCapture::handler(const gchar *domain, GLogLevelFlags level,
                         const gchar *message, gpointer self) {
  auto *capture = static_cast<LogCapture *>(self);
  // The programs' and the library's own messages carry no domain; one that
  // does (GLib's, say) is marked with it, so that it cannot pass for theirs.
  std::string text = message != nullptr ? message : "";
  if (domain != nullptr) text = std::string("[") + domain + "] " + text;
  capture->all.emplace_back(
      static_cast<GLogLevelFlags>(level & G_LOG_LEVEL_MASK), text);
}

std::string precondition_report(const char *function, const char *expression) {
  return std::string(function) + ": assertion '" + expression + "' failed";
}
