#pragma once
#include <functional>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "base/error.hpp"

// The native choosers behind the page's folder and file picker.
namespace launcher::shell {

// A native folder chooser; `done` gets the chosen folder, or nothing when the user cancels.
void pick_folder(GtkWindow* parent, const std::string& title, const std::optional<std::string>& start,
                 std::function<void(std::optional<std::string>)> done);

// A native chooser of one existing file, opened where `start` lies.
void pick_file(GtkWindow* parent, const std::string& title, const std::optional<std::string>& start,
               std::function<void(std::optional<std::string>)> done);

// Test builds only (elsewhere they fail): answers the folder chooser on screen with a folder,
// or cancels it; picks that file in the file chooser on screen.
Result<void> answer_folder_chooser(const std::optional<std::string>& folder);
Result<void> answer_file_chooser(const std::string& file);

}  // namespace launcher::shell
