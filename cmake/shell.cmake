# The desktop window: a thin GTK 3 + WebKitGTK 4.1 shell over the core, with the built page embedded.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)

# The shell's logic that needs no GUI (page files, address rules, event delivery), tested on its own.
file(GLOB SHELL_SUPPORT_SOURCES CONFIGURE_DEPENDS src/shell/support/*.cpp)
add_library(mirolune_shell_support STATIC ${SHELL_SUPPORT_SOURCES})
target_link_libraries(mirolune_shell_support PUBLIC mirolune_core)

# The application updater's logic (manifest, signatures, bounded downloads, replacing the executable).
file(GLOB SHELL_UPDATER_SOURCES CONFIGURE_DEPENDS src/shell/updater/*.cpp)
add_library(mirolune_shell_updater STATIC ${SHELL_UPDATER_SOURCES})
target_link_libraries(mirolune_shell_updater PUBLIC mirolune_core)

# Build step: page/dist (made by `npm run build`) compressed with Brotli into a blob the program links.
add_executable(mirolune-embed-page src/shell/embed/embed_page.cpp)
target_link_libraries(mirolune-embed-page PRIVATE PkgConfig::BROTLI)
set(PAGE_FILES_DIR ${CMAKE_BINARY_DIR}/page_files)
add_custom_target(page_files ALL
  COMMAND mirolune-embed-page ${CMAKE_SOURCE_DIR}/page/dist ${PAGE_FILES_DIR}
  BYPRODUCTS ${PAGE_FILES_DIR}/page_files.cpp ${PAGE_FILES_DIR}/page_files.bin
  COMMENT "embedding the built page"
  VERBATIM)
set_source_files_properties(${PAGE_FILES_DIR}/page_files.cpp PROPERTIES
  GENERATED TRUE OBJECT_DEPENDS ${PAGE_FILES_DIR}/page_files.bin)

file(GLOB SHELL_SOURCES CONFIGURE_DEPENDS src/shell/*.cpp)
file(GLOB SHELL_SCRIPTS CONFIGURE_DEPENDS src/shell/scripts/*.js)
add_executable(mirolune ${SHELL_SOURCES} ${PAGE_FILES_DIR}/page_files.cpp)
add_dependencies(mirolune page_files)
target_link_libraries(mirolune PRIVATE mirolune_shell_support mirolune_shell_updater PkgConfig::WEBKIT)
target_compile_definitions(mirolune PRIVATE MIROLUNE_SHELL_SCRIPTS="${CMAKE_SOURCE_DIR}/src/shell/scripts")
set_source_files_properties(src/shell/scripts.cpp PROPERTIES OBJECT_DEPENDS "${SHELL_SCRIPTS}")

if(MIROLUNE_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  enable_testing()
  file(GLOB SHELL_TEST_SOURCES CONFIGURE_DEPENDS tests/desktop/*_test.cpp)
  if(SHELL_TEST_SOURCES)
    add_executable(mirolune-shell-tests ${SHELL_TEST_SOURCES})
    target_link_libraries(mirolune-shell-tests PRIVATE mirolune_shell_support GTest::gtest GTest::gtest_main)
    gtest_discover_tests(mirolune-shell-tests DISCOVERY_TIMEOUT 60)
  endif()
  # The updater against a feed served on loopback, with keys and signatures made by minisign.
  add_executable(mirolune-updater-tests tests/shell/updater_test.cpp)
  target_link_libraries(mirolune-updater-tests PRIVATE mirolune_shell_updater GTest::gtest GTest::gtest_main)
  gtest_discover_tests(mirolune-updater-tests DISCOVERY_TIMEOUT 60)
endif()
