#pragma once
// The engine log. Every line goes to the installed sinks; tests install a CapturingSink and read the exact
// texts back. Texts are UTF-8 (Japanese lines included).
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zr {

enum class LogLevel { Debug, Info, Warning, Error };

const char* LogLevelName(LogLevel level);

struct LogEntry {
  LogLevel level;
  std::string text;
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(const LogEntry& entry) = 0;
};

// Keeps every line in memory; thread-safe.
class CapturingSink : public LogSink {
 public:
  void Write(const LogEntry& entry) override;
  std::vector<LogEntry> Entries() const;
  std::vector<std::string> Texts(LogLevel level) const;
  bool Contains(const std::string& text) const;
  bool Contains(LogLevel level, const std::string& text) const;
  size_t Count(const std::string& text) const;
  void Clear();

 private:
  mutable std::mutex _mutex;
  std::vector<LogEntry> _entries;
};

// Writes "[level] text" lines to a stdio stream.
class StreamSink : public LogSink {
 public:
  explicit StreamSink(std::FILE* stream, LogLevel minimum = LogLevel::Debug) : _stream(stream), _minimum(minimum) {}
  void Write(const LogEntry& entry) override;

 private:
  std::FILE* _stream;
  LogLevel _minimum;
};

class Log {
 public:
  static void Write(LogLevel level, const std::string& text);
  static void Debug(const std::string& text) { Write(LogLevel::Debug, text); }
  static void Info(const std::string& text) { Write(LogLevel::Info, text); }
  static void Warning(const std::string& text) { Write(LogLevel::Warning, text); }
  static void Error(const std::string& text) { Write(LogLevel::Error, text); }

  static void AddSink(std::shared_ptr<LogSink> sink);
  static void RemoveSink(const std::shared_ptr<LogSink>& sink);
  static void ClearSinks();
};

// Installs a capturing sink for the lifetime of the guard (tests).
class ScopedLogCapture {
 public:
  ScopedLogCapture() : _sink(std::make_shared<CapturingSink>()) { Log::AddSink(_sink); }
  ~ScopedLogCapture() { Log::RemoveSink(_sink); }
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
  CapturingSink& operator*() { return *_sink; }
  CapturingSink* operator->() { return _sink.get(); }

 private:
  std::shared_ptr<CapturingSink> _sink;
};

}  // namespace zr
