/*
 * Hands each log line to a process-wide list of shared sinks, and implements the sinks that keep
 * lines in memory or print them. Log::Write copies the list under the list's mutex and calls the
 * sinks after releasing it, so a sink may itself log or change the list. The capturing sink has a
 * mutex of its own, and its readers return copies or results, not references into the stored
 * entries.
 */
#include "platform/core/Log.h"

#include <algorithm>
#include <cstdio>

namespace zr {

namespace {
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
std::vector<std::shared_ptr<LogSink>>& Sinks() {
  static std::vector<std::shared_ptr<LogSink>> sinks;
  return sinks;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

void CapturingSink::Write(const LogEntry& entry) {
  std::lock_guard lock(_mutex);
  _entries.push_back(entry);
}

std::vector<LogEntry> CapturingSink::Entries() const {
  std::lock_guard lock(_mutex);
  return _entries;
}

std::vector<std::string> CapturingSink::Texts(LogLevel level) const {
  std::lock_guard lock(_mutex);
  std::vector<std::string> out;
  for (auto& e : _entries)
    if (e.level == level) out.push_back(e.text);
  return out;
}

// Takes no lock itself: Count locks the same non-recursive mutex. Texts must match whole, so
// "load" does not find "loading".
bool CapturingSink::Contains(const std::string& text) const { return Count(text) > 0; }

bool CapturingSink::Contains(LogLevel level, const std::string& text) const {
  std::lock_guard lock(_mutex);
  return std::any_of(_entries.begin(), _entries.end(),
                     [&](const LogEntry& e) { return e.level == level && e.text == text; });
}

size_t CapturingSink::Count(const std::string& text) const {
  std::lock_guard lock(_mutex);
  return static_cast<size_t>(
      std::count_if(_entries.begin(), _entries.end(), [&](const LogEntry& e) { return e.text == text; }));
}

void CapturingSink::Clear() {
  std::lock_guard lock(_mutex);
  _entries.clear();
}

void StreamSink::Write(const LogEntry& entry) {
  // Levels compare in declaration order: a minimum of Warning drops Debug and Info.
  if (entry.level < _minimum) return;
  std::fprintf(_stream, "[%s] %s\n", LogLevelName(entry.level), entry.text.c_str());
  std::fflush(_stream);
}

void Log::Write(LogLevel level, const std::string& text) {
  std::vector<std::shared_ptr<LogSink>> sinks;
  {
    std::lock_guard lock(SinkMutex());
    sinks = Sinks();
  }
  LogEntry entry{level, text};
  for (auto& s : sinks) s->Write(entry);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
  std::lock_guard lock(SinkMutex());
  Sinks().push_back(std::move(sink));
}

// A Write that copied the list earlier may still reach the sink afterwards; its copy keeps the
// sink alive.
void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
  std::lock_guard lock(SinkMutex());
  auto& s = Sinks();
  s.erase(std::remove(s.begin(), s.end(), sink), s.end());
}

void Log::ClearSinks() {
  std::lock_guard lock(SinkMutex());
  Sinks().clear();
}

}  // namespace zr
