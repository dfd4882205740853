#pragma once
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <gtk/gtk.h>

// Desktop services behind the page's shell operations.
namespace launcher::shell {

std::expected<void, std::string> show_notification(const std::string& title, const std::string& body);

// A native folder chooser; `done` gets the chosen folder, or nothing when the user cancels.
void pick_folder(GtkWindow* parent, const std::string& title, const std::optional<std::string>& start,
                 std::function<void(std::optional<std::string>)> done);

// A native chooser of one existing file, opened where `start` lies.
void pick_file(GtkWindow* parent, const std::string& title, const std::optional<std::string>& start,
               std::function<void(std::optional<std::string>)> done);

#ifdef DUSKHOLLOW_TEST_HOOKS
// Test builds only: answers the folder chooser on screen with a folder, or cancels it.
std::expected<void, std::string> answer_folder_chooser(const std::optional<std::string>& folder);
// Test builds only: picks that file in the file chooser on screen.
std::expected<void, std::string> answer_file_chooser(const std::string& file);
#endif

// Replaces this process with a fresh start of the same program and arguments; returns only
// on failure.
std::string restart_process(const std::vector<std::string>& arguments);

// This program's own file.
std::expected<std::string, std::string> program_path();

}  // namespace launcher::shell
