# Project-wide compile settings and small helpers used by every folder.

# Internal text is EUC-JP: narrow literals are converted at compile time.
set(KV_CHARSET_FLAGS -finput-charset=UTF-8)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND KV_CHARSET_FLAGS -fexec-charset=EUC-JP)
endif()

set(KV_WARN_FLAGS -Wall -Wextra)
if(KV_WERROR)
  list(APPEND KV_WARN_FLAGS -Werror)
endif()

# libFuzzer's coverage instrumentation for the libraries and the targets.
set(KV_FUZZ_FLAGS)
if(KV_LIBFUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KV_LIBFUZZER needs clang: configure with CC=clang-14 CXX=clang++-14")
  endif()
  set(KV_FUZZ_FLAGS -fsanitize=fuzzer-no-link)
endif()

if(KV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# kv_target(<target>): apply the project's charset and warning flags.
function(kv_target tgt)
  target_compile_options(${tgt} PRIVATE ${KV_CHARSET_FLAGS} ${KV_WARN_FLAGS} ${KV_FUZZ_FLAGS})
endfunction()

# kv_library(<name> [folder]): one static library from every .cpp of the
# current source folder (not subfolders), public include root = src/.
function(kv_library name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  kv_target(${name})
  set_property(GLOBAL APPEND PROPERTY KV_ALL_LIBS ${name})
endfunction()

find_package(GTest REQUIRED)
include(GoogleTest)

# kv_test(<name> LIBS <libs...> [LABELS <labels...>]): one test program from
# every *_test.cpp of the current folder, registered with CTest.
function(kv_test name)
  cmake_parse_arguments(T "" "" "LIBS;LABELS;SOURCES" ${ARGN})
  if(T_SOURCES)
    set(_srcs ${T_SOURCES})
  else()
    file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    KV_TEST_OUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/out")
  kv_target(${name})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  # GUI tests share one X server (pointer, keyboard focus): one at a time.
  set(_lock)
  if("gui" IN_LIST T_LABELS)
    set(_lock RESOURCE_LOCK x_display)
  elseif("package" IN_LIST T_LABELS)
    # Each builds a package of the whole tree: one at a time is quicker.
    set(_lock RESOURCE_LOCK package_build)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${T_LABELS}" ${_lock}
    DISCOVERY_TIMEOUT 60)
endfunction()
