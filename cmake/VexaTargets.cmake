# Shared helpers for the project's libraries, tests and benchmarks.

# The repository root is the include root: headers are named by their full path
# ("vexa_chat/src/base/failure.h"), so names never collide between libraries.
set(VEXA_SOURCE_ROOT ${CMAKE_SOURCE_DIR})

# vexa_headless_library(NAME SOURCES... [LIBS ...] [PRIVATE_LIBS ...])
# A library that may use Qt Core, Network, DBus and Concurrent only. LIBS are what its headers
# use (PUBLIC); PRIVATE_LIBS only its .cpp files, so they do not leak into the libraries above.
function(vexa_headless_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${VEXA_SOURCE_ROOT})
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Network Qt6::DBus Qt6::Concurrent
                        QCoro6::Core ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
endfunction()

# vexa_test(NAME SOURCES... LIBS... [GUI])
# One test executable per library, discovered by ctest when the tests run.
function(vexa_test name)
  cmake_parse_arguments(A "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(A_GUI)
    target_link_libraries(${name} PRIVATE vexa_test_main_gui ${A_LIBS})
  else()
    target_link_libraries(${name} PRIVATE vexa_test_main ${A_LIBS})
  endif()
  set(label gui)
  if(name IN_LIST VEXA_HEADLESS_TESTS)
    set(label headless)
    add_dependencies(vexa_headless_tests ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${label})
endfunction()

# vexa_bench(NAME SOURCES... LIBS...)
function(vexa_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
