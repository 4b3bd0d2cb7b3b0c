# Checks that CI turns on: warnings as errors, and the sanitizer build of the headless tests.

# Warnings fail the build in CI (CI=true) and wherever VEXA_WERROR is set, as the test script does.
if("$ENV{CI}" STREQUAL "true")
  set(vexa_werror_default ON)
else()
  set(vexa_werror_default OFF)
endif()
option(VEXA_WERROR "Treat the project's own warnings as errors" ${vexa_werror_default})
if(VEXA_WERROR)
  # g++ 12 reports these falsely on Qt's and the standard library's inlined code: seen, never fatal.
  add_compile_options(-Werror -Wno-error=dangling-pointer -Wno-error=array-bounds
                      -Wno-error=maybe-uninitialized)
endif()

# AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer comes with the first). A sanitizer
# folder builds only the headless tests (target vexa_headless_tests) and runs them (label "headless").
option(VEXA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VEXA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Measured with g++ 12 on a test file: -O1 with both sanitizers compiles 2.6 times as long as the
  # normal -O2 build, -O0 1.6 times; the tests mostly wait on processes and files.
  set(VEXA_SANITIZE_OPTIMIZATION "-O0" CACHE STRING "Optimisation level of the sanitizer build")
  foreach(config RELWITHDEBINFO RELEASE)
    string(REGEX REPLACE "-O[0-3s]" "${VEXA_SANITIZE_OPTIMIZATION}" CMAKE_CXX_FLAGS_${config}
           "${CMAKE_CXX_FLAGS_${config}}")
  endforeach()
endif()

# The test executables of the headless libraries: the sanitizer run builds and runs these.
# A new headless library adds its test executable here.
set(VEXA_HEADLESS_TESTS
  vexa_chat_tests
  vexa_core_platform_tests
  vexa_core_keeper_tests
  vexa_core_git_tests
  vexa_core_agents_tests
  vexa_core_theme_tests
  vexa_core_preview_tests
  vexa_core_workspaces_tests
  vexa_app_workspace_tests
  vexa_providers_tests
  vexa_highlight_tests)
add_custom_target(vexa_headless_tests)
