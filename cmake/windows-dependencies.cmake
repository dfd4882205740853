# The Windows build's libraries: the prefix that scripts/windows-deps fills (GoogleTest, fmt,
# spdlog, libsodium, cpp-httplib's header, and links to the header-only JSON and Asio), and the
# system's own libraries for the rest.
find_package(Threads REQUIRED)
set(deps ${DUSKHOLLOW_WINDOWS_DEPS})
if(NOT EXISTS ${deps}/.built-spdlog OR NOT EXISTS ${deps}/.built-libsodium OR NOT EXISTS ${deps}/.built-brotli OR
   NOT EXISTS ${deps}/webview2/include/WebView2.h)
  message(FATAL_ERROR "the Windows libraries are missing from ${deps}: run scripts/windows-deps first")
endif()
find_package(spdlog REQUIRED CONFIG)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${deps}/include)

add_library(asio INTERFACE)
target_include_directories(asio SYSTEM INTERFACE ${deps}/include)
target_compile_definitions(asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(asio INTERFACE Threads::Threads ws2_32 mswsock)

# The same target name as the Linux build's, so modules link libsodium alike on both systems.
add_library(PkgConfig::SODIUM STATIC IMPORTED)
set_target_properties(PkgConfig::SODIUM PROPERTIES
  IMPORTED_LOCATION ${deps}/lib/libsodium.a
  INTERFACE_INCLUDE_DIRECTORIES ${deps}/include
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)

# ZIP updates: Debian's MinGW build of zlib (libz-mingw-w64-dev), linked in.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# The embedded page's decoder.
add_library(PkgConfig::BROTLI INTERFACE IMPORTED)
set_target_properties(PkgConfig::BROTLI PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${deps}/include
  INTERFACE_LINK_LIBRARIES "${deps}/lib/libbrotlidec-static.a;${deps}/lib/libbrotlicommon-static.a")

# The WebView2 SDK: its header, and the loader DLL that goes beside duskhollow.exe.
add_library(webview2 INTERFACE IMPORTED)
set_target_properties(webview2 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${deps}/webview2/include
                                          INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${deps}/webview2/include)
set(DUSKHOLLOW_WEBVIEW2_LOADER ${deps}/webview2/bin/WebView2Loader.dll)

# One Windows version for every header: Windows 10 (WinHTTP's automatic proxy, BCrypt's
# pseudo-handles), wide-character APIs, and no min/max macros in the way of std::min.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX)
