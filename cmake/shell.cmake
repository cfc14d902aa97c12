# The desktop window: a thin GTK 3 + WebKitGTK 4.1 shell over the core, with the built page embedded.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
# EGL, OpenGL ES and GBM: the shell asks which GL renderer the engine will draw with.
pkg_check_modules(GLES REQUIRED IMPORTED_TARGET egl glesv2 gbm)

# The shell's logic that needs no GUI (page files, address rules, event delivery, the media server on
# loopback), tested on its own.
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
file(GLOB SHELL_SUPPORT_SOURCES CONFIGURE_DEPENDS src/shell/support/*.cpp)
add_library(mirolune_shell_support STATIC ${SHELL_SUPPORT_SOURCES})
target_link_libraries(mirolune_shell_support PUBLIC mirolune_core PkgConfig::SOUP)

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
# The program is compiled once; each executable adds the updater settings it was built for.
add_library(mirolune_shell OBJECT ${SHELL_SOURCES} ${PAGE_FILES_DIR}/page_files.cpp)
add_dependencies(mirolune_shell page_files)
target_link_libraries(mirolune_shell PUBLIC mirolune_shell_support mirolune_shell_updater PkgConfig::WEBKIT PkgConfig::GLES)
target_compile_definitions(mirolune_shell PRIVATE MIROLUNE_SHELL_SCRIPTS="${CMAKE_SOURCE_DIR}/src/shell/scripts")
set_source_files_properties(src/shell/scripts.cpp PROPERTIES OBJECT_DEPENDS "${SHELL_SCRIPTS}")
add_executable(mirolune)
target_link_libraries(mirolune PRIVATE mirolune_shell mirolune_updater_settings)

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

  # The same program built for the desktop update test: its feed is on loopback and its key is a test key made
  # here with minisign, whose secret half the test signs packages with (test-feed/settings.json tells it where).
  find_program(MINISIGN minisign REQUIRED)
  set(TEST_FEED_DIR ${CMAKE_BINARY_DIR}/test-feed)
  if(NOT EXISTS ${TEST_FEED_DIR}/key.pub)
    file(MAKE_DIRECTORY ${TEST_FEED_DIR})
    execute_process(
      COMMAND ${MINISIGN} -G -W -q -p ${TEST_FEED_DIR}/key.pub -s ${TEST_FEED_DIR}/key.sec
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  execute_process(COMMAND base64 -w0 ${TEST_FEED_DIR}/key.pub OUTPUT_VARIABLE TEST_FEED_PUBKEY
                  COMMAND_ERROR_IS_FATAL ANY)
  # A port of its own per build folder, so tests of several checkouts can run side by side.
  string(MD5 TEST_FEED_HASH "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${TEST_FEED_HASH}" 0 4 TEST_FEED_HASH)
  math(EXPR TEST_FEED_PORT_DEFAULT "20000 + (0x${TEST_FEED_HASH} % 30000)")
  set(MIROLUNE_TEST_FEED_PORT ${TEST_FEED_PORT_DEFAULT} CACHE STRING "loopback port of the desktop update test's feed")
  set(TEST_FEED_ENDPOINT "http://127.0.0.1:${MIROLUNE_TEST_FEED_PORT}/latest.json")
  mirolune_updater_settings(mirolune_test_feed_settings "${TEST_FEED_ENDPOINT}" "${TEST_FEED_PUBKEY}")
  add_executable(mirolune-test-feed)
  target_link_libraries(mirolune-test-feed PRIVATE mirolune_shell mirolune_test_feed_settings)
  file(GENERATE OUTPUT ${TEST_FEED_DIR}/settings.json CONTENT "{
  \"program\": \"$<TARGET_FILE:mirolune-test-feed>\",
  \"endpoint\": \"${TEST_FEED_ENDPOINT}\",
  \"secretKey\": \"${TEST_FEED_DIR}/key.sec\",
  \"publicKey\": \"${TEST_FEED_DIR}/key.pub\"
}
")
endif()
