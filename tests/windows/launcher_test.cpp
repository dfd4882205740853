// duskhollow.exe as Windows sees it: a GUI program with its manifest, icon and version, the
// WebView2 loader beside it; and the start at log-on in the registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "shell/windows/desktop.hpp"

namespace launcher::shell {
namespace {

namespace fs = std::filesystem;
const fs::path kLauncher = DUSKHOLLOW_LAUNCHER_EXE;

#pragma pack(push, 2)
// An icon entry as stored in the resource: 14 bytes, with id at offset 12. Default alignment would
// pad it to 16, so entries[1] would be read two bytes too far on.
struct GroupIconEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST(LauncherProgram, IsAGuiProgramWithItsResourcesAndTheLoaderBesideIt) {
  std::ifstream in(kLauncher, std::ios::binary);
  ASSERT_TRUE(in) << kLauncher;
  IMAGE_DOS_HEADER dos{};
  in.read(reinterpret_cast<char*>(&dos), sizeof dos);
  IMAGE_NT_HEADERS64 nt{};
  // e_lfanew holds the file offset of the NT headers, which follow a DOS stub of varying length.
  in.seekg(dos.e_lfanew);
  in.read(reinterpret_cast<char*>(&nt), sizeof nt);
  EXPECT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(nt.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI) << "no console window";
  EXPECT_TRUE(fs::is_regular_file(kLauncher.parent_path() / "WebView2Loader.dll"));

  // Mapped as data, the launcher's code does not run, yet its resources can be looked up.
  HMODULE image = LoadLibraryExW(kLauncher.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr);
  // Type 24 is RT_MANIFEST, and id 1 is the one Windows reads when it starts an exe.
  HRSRC manifest = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(manifest, nullptr);
  // Resource data has no terminating zero, so the length must come from SizeofResource.
  std::string text(static_cast<const char*>(LockResource(LoadResource(image, manifest))), SizeofResource(image, manifest));
  for (const char* part : {"Microsoft.Windows.Common-Controls", "PerMonitorV2", "<activeCodePage", "UTF-8", "asInvoker"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  HRSRC group = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
  auto* header = static_cast<const WORD*>(LockResource(LoadResource(image, group)));
  // Three WORDs come first: reserved, type and count. Entries therefore start at byte 6, and
  // header[2] is their number.
  auto* entries = reinterpret_cast<const GroupIconEntry*>(header + 3);
  std::set<int> sizes;
  // The width is one byte, so 256 does not fit and is stored as 0.
  for (WORD i = 0; i < header[2]; ++i) sizes.insert(entries[i].width == 0 ? 256 : entries[i].width);
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));
  EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16)), nullptr) << "version";
  FreeLibrary(image);
}

TEST(Autostart, TheRunKeyNamesTheProgramMinimizedAndGoesAway) {
  // Removing the value first gives a known start, even if an earlier run stopped halfway.
  ASSERT_TRUE(disable_autostart());
  EXPECT_EQ(autostart_enabled(), false);
  // The spaces test the quoting, the accented letters the wide-character path.
  fs::path program = L"C:\\Program Files\\Dusk \u00c9t\u00e9\\duskhollow.exe";
  ASSERT_TRUE(enable_autostart(program));
  EXPECT_EQ(autostart_enabled(), true);
  wchar_t value[512] = {};
  // In bytes, not characters: 1024 here.
  DWORD size = sizeof value;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Duskhollow", RRF_RT_REG_SZ,
                         nullptr, value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(value), L"\"C:\\Program Files\\Dusk \u00c9t\u00e9\\duskhollow.exe\" --minimized");
  // Read back as Windows splits a command line: the program, then the switch.
  int count = 0;
  // Without the quotes this path would split at its two spaces and give four parts, not two.
  LPWSTR* parts = CommandLineToArgvW(value, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(fs::path(parts[0]), program);
  EXPECT_EQ(std::wstring(parts[1]), L"--minimized");
  // The array and its strings share one block, so this single call ends the use of parts.
  LocalFree(parts);
  ASSERT_TRUE(disable_autostart());
  EXPECT_EQ(autostart_enabled(), false);
  EXPECT_TRUE(disable_autostart()) << "nothing to remove is not a failure";
}

}  // namespace
}  // namespace launcher::shell
