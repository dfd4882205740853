#include "base/log.hpp"

#include <mutex>
#include <vector>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "base/text.hpp"
#include "build_config.hpp"

namespace launcher::log {
namespace {

// Level names as the log files have always written them.
class LevelFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view name = "INFO";
    switch (msg.level) {
      case spdlog::level::critical:
      case spdlog::level::err: name = "ERROR"; break;
      case spdlog::level::warn: name = "WARN"; break;
      case spdlog::level::debug: name = "DEBUG"; break;
      case spdlog::level::trace: name = "TRACE"; break;
      default: break;
    }
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

std::unique_ptr<spdlog::formatter> line_format() {
  // Lines end with LF on every system (spdlog's default is CR LF on Windows).
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc, "\n");
  formatter->add_flag<LevelFlag>('*').set_pattern("[%Y-%m-%d][%H:%M:%S][%*][%n] %v");
  return formatter;
}

struct State {
  std::mutex mutex;
  std::vector<spdlog::sink_ptr> sinks;
};

State& state() {
  static State s;
  return s;
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
  std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (auto existing = spdlog::get(name)) return existing;
  auto made = std::make_shared<spdlog::logger>(name, s.sinks.begin(), s.sinks.end());
  made->set_level(spdlog::level::info);
  made->flush_on(spdlog::level::trace);
  spdlog::register_logger(made);
  return made;
}

// Opens its file at the first record, so that a run that logs nothing leaves no file behind.
class LazyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit LazyFileSink(std::filesystem::path path) : path_(std::move(path)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (!file_ && !failed_) open();
    if (file_) file_->log(msg);
  }
  void flush_() override {
    if (file_) file_->flush();
  }

 private:
  void open() {
    try {
      make_private_folders(path_.parent_path());
      // max_files 0: a full file is deleted and started anew, nothing is kept beside it.
      // The path's own characters: wide on Windows (spdlog built with wide file names), where
      // the narrow form would go through the ANSI code page.
      file_ = std::make_unique<spdlog::sinks::rotating_file_sink_st>(spdlog::filename_t(path_.native()), kFileLimit, 0);
      // Only the player reads the log: it names their folders and account.
      std::error_code ec;
      std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::replace, ec);
      file_->set_formatter(line_format());
    } catch (const std::exception&) {
      failed_ = true;  // a log that cannot be written must not stop the launcher
    }
  }

  // Only the player reads the logs: folders made here, and the log folder itself, are the
  // user's alone (0700 on POSIX).
  static void make_private_folders(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path at;
    for (const auto& part : folder) {
      at /= part;
      if (fs::create_directory(at, ec)) fs::permissions(at, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  }

  std::filesystem::path path_;
  std::unique_ptr<spdlog::sinks::rotating_file_sink_st> file_;
  bool failed_ = false;
};

spdlog::sink_ptr console_sink(Console console) {
  if (console == Console::Stdout) return std::make_shared<spdlog::sinks::stdout_sink_mt>();
  return std::make_shared<spdlog::sinks::stderr_sink_mt>();
}

}  // namespace

void init(const std::filesystem::path& folder, Console console) {
  shutdown();
  std::vector<spdlog::sink_ptr> sinks;
  if (console != Console::None) sinks.push_back(console_sink(console));
  if (!folder.empty()) {
    for (auto name : {std::string(build::kProductName) + ".log", std::string("launcher.log")}) {
      sinks.push_back(std::make_shared<LazyFileSink>(folder / name));
    }
  }
  for (auto& sink : sinks) {
    sink->set_formatter(line_format());
    sink->set_level(spdlog::level::info);
  }
  std::lock_guard lock(state().mutex);
  state().sinks = std::move(sinks);
}

void shutdown() {
  spdlog::drop_all();
  std::lock_guard lock(state().mutex);
  state().sinks.clear();
}

std::string record_text(std::string_view message) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(std::min(message.size(), kRecordLimit) + 16);
  std::size_t i = 0;
  for (; i < message.size(); ++i) {
    auto c = static_cast<unsigned char>(message[i]);
    if (out.size() >= kRecordLimit && !utf8_continuation(c)) break;
    if (c >= 0x20 && c != 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
    }
  }
  if (i < message.size()) out += " [cut: " + std::to_string(message.size() - i) + " more bytes]";
  return out;
}

void info(std::string_view message) { logger(kTarget)->info("{}", record_text(message)); }
void warn(std::string_view message) { logger(kTarget)->warn("{}", record_text(message)); }
void error(std::string_view message) { logger(kTarget)->error("{}", record_text(message)); }

void page(std::string_view level, std::string_view message) {
  auto level_of = [](std::string_view l) {
    if (l == "error") return spdlog::level::err;
    if (l == "warn") return spdlog::level::warn;
    if (l == "debug") return spdlog::level::debug;
    if (l == "trace") return spdlog::level::trace;
    return spdlog::level::info;
  };
  logger(kPageTarget)->log(level_of(level), "{}", record_text(message));
}

}  // namespace launcher::log
