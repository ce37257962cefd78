# Compile settings shared by every target of the project, carried by one INTERFACE target.
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_AUTOMOC ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

option(CORVANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

find_program(CORVANE_CCACHE ccache)
if(CORVANE_CCACHE)
  # Paths relative to the source tree, so several checkouts share one cache.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_BASEDIR=${PROJECT_SOURCE_DIR};CCACHE_NOHASHDIR=true;${CORVANE_CCACHE}")
endif()

add_library(corvane_settings INTERFACE)
target_compile_features(corvane_settings INTERFACE cxx_std_20)
target_compile_options(corvane_settings INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(corvane_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_URL_CAST_FROM_STRING
  QT_USE_QSTRINGBUILDER
  CORVANE_VERSION="${PROJECT_VERSION}")
if(CORVANE_SANITIZE)
  target_compile_options(corvane_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(corvane_settings INTERFACE -fsanitize=address,undefined)
endif()
