# The desktop window: a thin GTK 3 + WebKitGTK 4.1 shell over the core.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
file(GLOB SHELL_SOURCES CONFIGURE_DEPENDS src/shell/*.cpp)
add_executable(mirolune ${SHELL_SOURCES})
target_link_libraries(mirolune PRIVATE mirolune_core PkgConfig::WEBKIT)
